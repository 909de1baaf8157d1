#pragma once

// Everything the help viewer shows of one help file, as the reader leaves
// it: title, first page, table of contents, and every page, style sheet and
// picture, decoded. The viewer serves all of it from memory and never reads
// the file again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "helpviewer/ChmError.h"
#include "helpviewer/ChmSitemap.h"

namespace vintrel {

struct HelpObject {
    enum class Kind : std::uint8_t {
        Page,        // HTML, as UTF-8
        Text,        // plain text, as UTF-8
        StyleSheet,  // as UTF-8
        Picture,     // decoded pixels
        Refused,     // a page or picture over a bound: not to be drawn
    };
    std::string Name;  // absolute object name, "/dir/page.htm"
    Kind Type = Kind::Page;
    std::string Text;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::string Pixels;  // 32-bit premultiplied ARGB, native byte order, Width * Height * 4

    friend bool operator==(const HelpObject&, const HelpObject&) = default;
};

struct HelpBundle {
    ChmError Status = ChmError::None;
    std::string Title;
    std::string DefaultTopic;  // absolute object name, or empty
    std::vector<ChmTocEntry> Contents;
    bool ContentsTruncated = false;
    // More objects in the file than are read: the first ones are here.
    bool ObjectsTruncated = false;
    std::vector<HelpObject> Objects;

    friend bool operator==(const HelpBundle&, const HelpBundle&) = default;
};

}  // namespace vintrel
