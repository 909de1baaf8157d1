#include "helpviewer/ChmText.h"

#include <array>
#include <cstdint>
#include <optional>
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

std::string DecodeEntities(std::string_view s)
{
    // The names help pages use; HTML names are case-sensitive (&Auml; is not
    // &auml;), but hand-written sitemaps say &AMP; as often as &amp;.
    static constexpr std::pair<std::string_view, char32_t> named[] = {
        {"amp", U'&'},     {"lt", U'<'},      {"gt", U'>'},      {"quot", U'"'},    {"apos", U'\''},
        {"nbsp", 0xA0},    {"copy", 0xA9},    {"reg", 0xAE},     {"trade", 0x2122}, {"hellip", 0x2026},
        {"mdash", 0x2014}, {"ndash", 0x2013}, {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C},
        {"rdquo", 0x201D}, {"laquo", 0xAB},   {"raquo", 0xBB},   {"bull", 0x2022},  {"middot", 0xB7},
        {"deg", 0xB0},     {"plusmn", 0xB1},  {"times", 0xD7},   {"divide", 0xF7},  {"euro", 0x20AC},
        {"pound", 0xA3},   {"yen", 0xA5},     {"cent", 0xA2},    {"sect", 0xA7},    {"para", 0xB6},
        {"shy", 0xAD},     {"frac12", 0xBD},  {"frac14", 0xBC},  {"frac34", 0xBE},  {"sup2", 0xB2},
        {"sup3", 0xB3},    {"micro", 0xB5},   {"auml", 0xE4},    {"ouml", 0xF6},    {"uuml", 0xFC},
        {"Auml", 0xC4},    {"Ouml", 0xD6},    {"Uuml", 0xDC},    {"szlig", 0xDF},   {"eacute", 0xE9},
        {"egrave", 0xE8},  {"agrave", 0xE0},  {"aacute", 0xE1},  {"ccedil", 0xE7},  {"ntilde", 0xF1},
        {"le", 0x2264},    {"ge", 0x2265},    {"ne", 0x2260},    {"rarr", 0x2192},  {"larr", 0x2190},
        {"minus", 0x2212}, {"ordm", 0xBA},    {"ordf", 0xAA},    {"iexcl", 0xA1},   {"iquest", 0xBF},
    };
    auto lookUp = [](std::string_view name) -> std::optional<char32_t> {
        for (const auto& [n, cp] : named)
            if (n == name) return cp;
        for (const auto& [n, cp] : named)
            if (EqualsNoCase(n, name)) return cp;
        return std::nullopt;
    };
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '&') {
            out += s[i++];
            continue;
        }
        std::size_t k = i + 1;
        if (k < s.size() && s[k] == '#') {
            // As browsers read them: the ';' may be left out, and a value
            // beyond Unicode is U+FFFD.
            ++k;
            const bool hex = k < s.size() && (s[k] == 'x' || s[k] == 'X');
            if (hex) ++k;
            std::uint64_t cp = 0;
            const std::size_t start = k;
            for (; k < s.size(); ++k) {
                const int v = hex ? HexDigitValue(s[k]) : (IsAsciiDigit(s[k]) ? s[k] - '0' : -1);
                if (v < 0) break;
                if (cp <= 0x10FFFF) cp = cp * (hex ? 16 : 10) + static_cast<std::uint64_t>(v);
            }
            if (k == start) {
                out += s[i++];
                continue;
            }
            if (k < s.size() && s[k] == ';') ++k;
            AppendCodePoint(out, cp > 0x10FFFF ? 0xFFFD : static_cast<char32_t>(cp));
            i = k;
            continue;
        }
        while (k < s.size() && k - i <= 8 && (IsAsciiAlpha(s[k]) || IsAsciiDigit(s[k]))) ++k;
        const auto cp = k < s.size() && s[k] == ';' ? lookUp(s.substr(i + 1, k - i - 1)) : std::nullopt;
        if (cp) {
            AppendCodePoint(out, *cp);
            i = k + 1;
        } else {
            out += s[i++];
        }
    }
    return out;
}

std::string OneLine(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            AppendCodePoint(out, 0xFFFD);
        else
            out += c;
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
