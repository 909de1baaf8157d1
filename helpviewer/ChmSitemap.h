#pragma once

// What a compiled help file says about itself: the "#SYSTEM" object (title,
// first page, contents file) and the sitemaps of its table of contents and
// index. Everything is bounds-checked and size-limited: the file is outside
// input.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "helpviewer/HelpBounds.h"

namespace vintrel {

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

// Parses the "#SYSTEM" object; unknown or malformed records are skipped.
ChmSystemInfo ParseChmSystem(std::span<const std::uint8_t> bytes);

// Parses a sitemap (the .hhc table of contents) found at object `base`.
std::vector<ChmTocEntry> ParseSitemap(std::string_view text, std::string_view base, const SitemapLimits& limits,
                                      bool* truncated = nullptr);

// The first page the table of contents names, searched breadth-first.
std::string FirstTopic(const std::vector<ChmTocEntry>& contents);

}  // namespace vintrel
