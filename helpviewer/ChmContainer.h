#pragma once

// A compiled help file (Microsoft's CHM format) opened with chmlib.
//
// chmlib trusts the file: a crafted directory can make it read out of bounds
// or walk a page chain forever. So this runs only in the help reader
// program, which the viewer starts for one read with limits on memory, time
// and output; it never runs in the program with the windows.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "helpviewer/ChmError.h"

struct chmFile;

namespace vintrel {

class ChmContainer {
public:
    ChmContainer() = default;
    ~ChmContainer();
    ChmContainer(const ChmContainer&) = delete;
    ChmContainer& operator=(const ChmContainer&) = delete;

    // Opens a regular file of at most `maxFileBytes` whose header is sound.
    ChmError Open(const std::filesystem::path& file, std::uint64_t maxFileBytes);
    bool IsOpen() const { return file_ != nullptr; }

    // Reads one object by its absolute name ("/dir/page.htm"), found where
    // ListObjects saw it, else through the file's index. An object larger
    // than `maxBytes` is TooLarge, or of Part::Start its first `maxBytes`
    // are read.
    enum class Part { Whole, Start };
    ChmError Read(std::string_view objectName, std::uint64_t maxBytes, std::vector<std::uint8_t>& bytes,
                  Part part = Part::Whole) const;

    // The names of the file's own objects (not the compiler's "#" and "$"
    // bookkeeping), at most `maxCount`; false when there were more. Where
    // each one lies is kept: chmlib's index search misses names in files
    // whose directory spans several chunks (as chmcmd writes them), while
    // its walk of the directory finds them all.
    bool ListObjects(std::size_t maxCount, std::vector<std::string>& names) const;

private:
    struct Place {
        std::uint64_t Start = 0;
        std::uint64_t Length = 0;
        int Space = 0;
    };

    chmFile* file_ = nullptr;
    mutable std::map<std::string, Place> places_;  // by lower-case name
    int fd_ = -1;
};

}  // namespace vintrel
