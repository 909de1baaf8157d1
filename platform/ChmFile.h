#pragma once

// A compiled help file (Microsoft's CHM format) read through chmlib.
//
// chmlib trusts the file: a crafted directory can make it read out of bounds
// or walk a page chain forever. So every chmlib call runs in a short-lived
// child process with a deadline, a memory ceiling and no core dump; the worst
// a hostile file can do is cost that child, and the caller gets an error.
// Everything we parse ourselves (system information, table of contents,
// object names) is bounds-checked and size-limited.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vintrel {

enum class ChmError {
    None,
    CannotOpen,       // missing, not a regular file, unreadable or too big
    NotCompiledHelp,  // no CHM signature
    Damaged,          // chmlib failed or gave up, or its reader crashed
    NotFound,         // no such object in the file
    TooLarge,         // an object above the size limit
    TimedOut,         // the reader did not finish in time
};

// A short English sentence for the error, for messages shown to the user.
std::string DescribeChmError(ChmError error);

struct ChmLimits {
    std::uint64_t MaxFileBytes = std::uint64_t{1} << 30;
    std::uint64_t MaxObjectBytes = std::uint64_t{16} << 20;
    std::size_t MaxTocEntries = 10000;
    int MaxTocDepth = 32;
    std::chrono::milliseconds Timeout{5000};
};

// One line of the table of contents. `Local` is the object it shows, already
// resolved to an absolute object name ("/dir/page.htm"), or empty for a
// heading without a page (or a link that leaves the file).
struct ChmTocEntry {
    std::string Name;
    std::string Local;
    std::string Fragment;
    std::vector<ChmTocEntry> Children;

    friend bool operator==(const ChmTocEntry&, const ChmTocEntry&) = default;
};

// What the "#SYSTEM" object says about the file. Names as stored (relative).
struct ChmSystemInfo {
    std::string ContentsFile;
    std::string DefaultTopic;
    std::string Title;
};

class ChmFile {
public:
    explicit ChmFile(ChmLimits limits = {});

    // Opens the file and reads its system information and table of contents.
    // On failure the object stays closed.
    ChmError Open(const std::filesystem::path& file);
    void Close();

    bool IsOpen() const { return open_; }
    const std::filesystem::path& Path() const { return path_; }
    const ChmLimits& Limits() const { return limits_; }

    const std::string& Title() const { return title_; }
    // The page to show first, as an absolute object name; empty if none.
    const std::string& DefaultTopic() const { return defaultTopic_; }
    // The object holding the table of contents; empty if the file has none.
    const std::string& ContentsFile() const { return contentsFile_; }
    const std::vector<ChmTocEntry>& Contents() const { return contents_; }
    // The table of contents was cut at the entry or depth limit.
    bool ContentsTruncated() const { return contentsTruncated_; }

    // Reads one object by its absolute name ("/dir/page.htm").
    ChmError Read(std::string_view objectName, std::vector<std::uint8_t>& bytes) const;

private:
    ChmLimits limits_;
    bool open_ = false;
    std::filesystem::path path_;
    std::string title_;
    std::string defaultTopic_;
    std::string contentsFile_;
    std::vector<ChmTocEntry> contents_;
    bool contentsTruncated_ = false;
};

// Resolves `link`, found in object `base`, to an absolute object name. The
// link is a decoded path, optionally with "#fragment" or "?query" (both
// dropped) or an "ms-its:...::/name" form. Backslashes count as slashes.
// Returns nothing for links with any other scheme (http:, file:, C:, ...),
// for links that climb above the root, and for names chmlib could not hold.
std::optional<std::string> ResolveChmPath(std::string_view base, std::string_view link);

// Parses the "#SYSTEM" object; unknown or malformed records are skipped.
ChmSystemInfo ParseChmSystem(std::span<const std::uint8_t> bytes);

// Parses a sitemap (the .hhc table of contents) found at object `base`.
std::vector<ChmTocEntry> ParseSitemap(std::string_view text, std::string_view base,
                                      const ChmLimits& limits, bool* truncated = nullptr);

// Text from the file as UTF-8: valid UTF-8 stays, anything else is read as
// Windows-1252, the code page help compilers write by default.
std::string ChmTextToUtf8(std::string_view bytes);

}  // namespace vintrel
