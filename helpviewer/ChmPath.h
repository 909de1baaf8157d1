#pragma once

// Where a link in a help page leads: to another object of the same file, to
// a web page, to a mail message, or nowhere.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vintrel {

// The longest object name a compiled help file can hold.
inline constexpr std::size_t MaxChmObjectName = 512;

// Resolves `link`, found in object `base`, to an absolute object name. The
// link is a decoded path, optionally with "#fragment" or "?query" (both
// dropped) or an "ms-its:...::/name" form. Backslashes count as slashes.
// Returns nothing for links with any other scheme (http:, file:, C:, ...),
// for links that climb above the root, and for names chmlib could not hold.
std::optional<std::string> ResolveChmPath(std::string_view base, std::string_view link);

// A "mailto:" link that names one plain address and at most a subject, and
// nothing else, rewritten in a clean form ("mailto:a@b.org?subject=Hello%20there");
// nothing for any other link. Attachments, copies, bodies and headers a page
// might slip into a mail message are refused as a whole.
std::optional<std::string> PlainMailLink(std::string_view link);

}  // namespace vintrel
