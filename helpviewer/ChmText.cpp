#include "helpviewer/ChmText.h"

#include <array>
#include <cstdint>
#include <utility>

#include "text/Text.h"

namespace vintrel {

namespace {

// A NUL, a surrogate or a value beyond Unicode becomes U+FFFD.
void AppendCodePoint(std::string& out, char32_t cp)
{
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    AppendUtf8(out, static_cast<std::uint32_t>(cp));
}

// 0x80..0x9F of Windows-1252; the rest of the page is Latin-1. Its five
// unassigned bytes become U+FFFD.
constexpr std::array<char16_t, 32> Cp1252High{0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                              0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

}  // namespace

std::string ChmTextToUtf8(std::string_view bytes)
{
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else if (c < 0xA0)
            AppendCodePoint(out, Cp1252High[c - 0x80]);
        else
            AppendCodePoint(out, c);
    }
    return out;
}

// Character references as a sitemap uses them in attribute values.
std::string DecodeEntities(std::string_view s)
{
    static constexpr std::pair<std::string_view, char32_t> named[] = {
        {"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}, {"nbsp", 0xA0},
    };
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '&') {
            out += s[i++];
            continue;
        }
        const std::size_t semi = s.find(';', i + 1);
        if (semi == std::string_view::npos || semi - i > 12) {
            out += s[i++];
            continue;
        }
        const std::string_view name = s.substr(i + 1, semi - i - 1);
        bool done = false;
        if (!name.empty() && name[0] == '#') {
            char32_t cp = 0;
            bool ok = name.size() > 1;
            const bool hex = ok && (name[1] == 'x' || name[1] == 'X');
            for (std::size_t k = hex ? 2 : 1; ok && k < name.size(); ++k) {
                const int v = hex ? HexDigitValue(name[k]) : (IsAsciiDigit(name[k]) ? name[k] - '0' : -1);
                if (v < 0 || cp > 0x10FFFF)
                    ok = false;
                else
                    cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(v);
            }
            if (ok && name.size() > (hex ? 2u : 1u)) {
                AppendCodePoint(out, cp);
                done = true;
            }
        } else {
            for (const auto& [n, cp] : named) {
                if (EqualsNoCase(name, n)) {
                    AppendCodePoint(out, cp);
                    done = true;
                    break;
                }
            }
        }
        if (done)
            i = semi + 1;
        else
            out += s[i++];
    }
    return out;
}

std::string PercentDecode(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexDigitValue(s[i + 1]) >= 0 && HexDigitValue(s[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(s[i + 1]) * 16 + HexDigitValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::size_t NextTagStart(std::string_view s, std::size_t from)
{
    while (from < s.size()) {
        const std::size_t lt = s.find('<', from);
        if (lt == std::string_view::npos || s.substr(lt, 4) != "<!--") return lt;
        const std::size_t end = s.find("-->", lt + 4);
        if (end == std::string_view::npos) break;
        from = end + 3;
    }
    return std::string_view::npos;
}

}  // namespace vintrel
