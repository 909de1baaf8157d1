#include "helpviewer/ChmPath.h"

#include <algorithm>
#include <vector>

#include "text/Text.h"

namespace vintrel {

std::optional<std::string> ResolveChmPath(std::string_view base, std::string_view link)
{
    std::string ref(link);
    std::replace(ref.begin(), ref.end(), '\\', '/');

    if (StartsWithNoCase(ref, "ms-its:") || StartsWithNoCase(ref, "mk:@msitstore:") || StartsWithNoCase(ref, "its:")) {
        const std::size_t sep = ref.find("::");
        if (sep == std::string::npos) return std::nullopt;
        ref = ref.substr(sep + 2);
        if (ref.empty() || ref[0] != '/') ref.insert(ref.begin(), '/');
    } else {
        // Any scheme ("http:", "file:", "javascript:", a drive letter) leaves the file.
        std::size_t i = 0;
        while (i < ref.size() && (IsAsciiAlpha(ref[i]) ||
                                  (i > 0 && (IsAsciiDigit(ref[i]) || ref[i] == '+' || ref[i] == '-' || ref[i] == '.'))))
            ++i;
        if (i > 0 && i < ref.size() && ref[i] == ':') return std::nullopt;
    }
    ref = ref.substr(0, std::min(ref.find('#'), ref.find('?')));
    if (ref.find('\0') != std::string::npos) return std::nullopt;

    std::vector<std::string_view> segments;
    auto push = [&segments](std::string_view path, bool dropLast) {
        std::size_t start = 0;
        std::vector<std::string_view> parts;
        while (start <= path.size()) {
            const std::size_t slash = std::min(path.find('/', start), path.size());
            parts.push_back(path.substr(start, slash - start));
            start = slash + 1;
        }
        if (dropLast && !parts.empty()) parts.pop_back();
        for (const std::string_view part : parts) {
            if (part.empty() || part == ".") continue;
            if (part == "..") {
                if (segments.empty()) return false;
                segments.pop_back();
            } else {
                segments.push_back(part);
            }
        }
        return true;
    };
    std::string baseCopy(base);
    std::replace(baseCopy.begin(), baseCopy.end(), '\\', '/');
    if (ref.empty()) {
        if (!push(baseCopy, false)) return std::nullopt;
    } else {
        if (ref[0] != '/' && !push(baseCopy, true)) return std::nullopt;
        if (!push(ref, false)) return std::nullopt;
    }
    if (segments.empty()) return std::nullopt;
    std::string out;
    for (const std::string_view s : segments) {
        out += '/';
        out += s;
    }
    if (out.size() > MaxChmObjectName) return std::nullopt;
    return out;
}

namespace {

bool IsAddressCharacter(char c, bool domain)
{
    if (IsAsciiAlpha(c) || IsAsciiDigit(c) || c == '-' || c == '.') return true;
    return !domain && (c == '_' || c == '+');
}

// local@domain.tld, ASCII only, no quoting, no comments, one address.
bool IsPlainAddress(std::string_view address)
{
    const std::size_t at = address.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 >= address.size() || address.size() > 254) return false;
    const std::string_view local = address.substr(0, at);
    const std::string_view domain = address.substr(at + 1);
    if (domain.find('.') == std::string_view::npos || domain.front() == '.' || domain.back() == '.' ||
        domain.find("..") != std::string_view::npos || local.front() == '.' || local.back() == '.')
        return false;
    return std::all_of(local.begin(), local.end(), [](char c) { return IsAddressCharacter(c, false); }) &&
           std::all_of(domain.begin(), domain.end(), [](char c) { return IsAddressCharacter(c, true); });
}

std::string PercentDecodeText(std::string_view s, bool& ok)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size() || HexDigitValue(s[i + 1]) < 0 || HexDigitValue(s[i + 2]) < 0) {
            ok = false;
            return {};
        }
        out += static_cast<char>(HexDigitValue(s[i + 1]) * 16 + HexDigitValue(s[i + 2]));
        i += 2;
    }
    return out;
}

}  // namespace

std::optional<std::string> PlainMailLink(std::string_view link)
{
    if (!StartsWithNoCase(link, "mailto:") || link.size() > 2048) return std::nullopt;
    const std::string_view rest = link.substr(7);
    const std::size_t question = rest.find('?');
    bool ok = true;
    const std::string address = PercentDecodeText(rest.substr(0, question), ok);
    if (!ok || !IsPlainAddress(address)) return std::nullopt;
    std::string out = "mailto:" + address;
    if (question == std::string_view::npos) return out;
    const std::string_view query = rest.substr(question + 1);
    if (!StartsWithNoCase(query, "subject=") || query.find('&') != std::string_view::npos ||
        query.find('#') != std::string_view::npos)
        return std::nullopt;
    const std::string subject = PercentDecodeText(query.substr(8), ok);
    if (!ok || !IsValidUtf8(subject)) return std::nullopt;
    out += "?subject=";
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char ch : subject) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return std::nullopt;  // no line breaks or other control characters in a header
        if (IsAsciiAlpha(ch) || IsAsciiDigit(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace vintrel
