#pragma once

// Text as help compilers store it: the byte encodings, character references
// and percent escapes found in a compiled help file, and the markup around it.

#include <cstddef>
#include <string>
#include <string_view>

namespace vintrel {

// Text from the file as UTF-8: valid UTF-8 stays, anything else is read as
// Windows-1252, the code page help compilers write by default.
std::string ChmTextToUtf8(std::string_view bytes);

// Character references, in a page's text and attributes and in a sitemap's
// values, as browsers read them: "&amp;", "&eacute;", "&#233;", "&#xE9;"
// (the ';' of a number may be left out); a number beyond Unicode is
// U+FFFD; an unknown name stays as written.
std::string DecodeEntities(std::string_view s);

// Text from the file made one line: every control character (line breaks,
// NUL, escape) becomes U+FFFD, so a name can neither end a line of the help
// program's report to the mug nor start another.
std::string OneLine(std::string_view s);

// "%41" becomes "A"; a broken escape stays as written.
std::string PercentDecode(std::string_view s);

// Where the next '<' at or after `from` starts a tag rather than a comment;
// npos when there is none. "<!-- ... -->" is passed over whole, an unclosed
// comment runs to the end, and a lone '<' counts, for the caller to judge.
std::size_t NextTagStart(std::string_view s, std::size_t from);

}  // namespace vintrel
