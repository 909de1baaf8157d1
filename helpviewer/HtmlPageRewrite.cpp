#include "helpviewer/HtmlPageRewrite.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <set>
#include <vector>

#include "helpviewer/ChmText.h"
#include "helpviewer/ClusterExtenders.h"
#include "text/Text.h"

namespace vintrel {

namespace {

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

bool IsClusterExtender(std::uint32_t cp)
{
    if (cp < ClusterExtenders.front().first) return false;
    const auto it = std::upper_bound(ClusterExtenders.begin(), ClusterExtenders.end(), cp,
                                     [](std::uint32_t c, const auto& range) { return c < range.first; });
    return it != ClusterExtenders.begin() && cp <= std::prev(it)->second;
}

bool IsHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// ---------------------------------------------------------------- style ----

// A length in pixels, roughly, for the units Qt reads; nothing for others.
std::optional<double> Pixels(double number, std::string_view unit)
{
    const std::string u = Lower(unit);
    if (u.empty() || u == "px") return number;
    if (u == "pt") return number * 4 / 3;
    if (u == "em" || u == "rem") return number * 16;
    if (u == "ex") return number * 8;
    if (u == "%") return number * 16 / 100;
    if (u == "pc") return number * 16;
    if (u == "in") return number * 96;
    if (u == "cm") return number * 96 / 2.54;
    if (u == "mm") return number * 96 / 25.4;
    return std::nullopt;
}

// Every number in `value` with its unit is at most `maxPixels` either way.
bool NumbersWithin(std::string_view value, double maxPixels)
{
    std::size_t i = 0;
    while (i < value.size()) {
        if (value[i] == '#') {
            // A colour, not a length.
            while (i < value.size() && value[i] != ' ' && value[i] != ',') ++i;
            continue;
        }
        if (!IsAsciiDigit(value[i]) && value[i] != '.') {
            ++i;
            continue;
        }
        double number = 0;
        double scale = 0;
        std::size_t digits = 0;
        for (; i < value.size() && (IsAsciiDigit(value[i]) || value[i] == '.'); ++i) {
            if (value[i] == '.') {
                if (scale != 0) return false;
                scale = 1;
                continue;
            }
            if (++digits > 7) return false;
            if (scale != 0) scale /= 10;
            number = number * 10 + (value[i] - '0');
        }
        if (scale != 0) number *= scale;
        const std::size_t unitStart = i;
        while (i < value.size() && (IsAsciiAlpha(value[i]) || value[i] == '%')) ++i;
        const auto px = Pixels(number, value.substr(unitStart, i - unitStart));
        if (!px || *px > maxPixels) return false;
    }
    return true;
}

// Characters a declaration's value may hold: words, numbers, colours, lists
// and quoted font names; rgb() colours are the only function.
bool PlainValue(std::string_view value)
{
    if (value.empty() || value.size() > 200) return false;
    const bool colourFunction = StartsWithNoCase(value, "rgb(") || StartsWithNoCase(value, "rgba(");
    char quote = 0;
    for (const char c : value) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != ' ' && c != '-' && c != ',')
                return false;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        if (IsAsciiAlpha(c) || IsAsciiDigit(c) || IsOneOf(std::string_view(&c, 1), {" ", "#", ".", ",", "%", "-", "+"}))
            continue;
        if (colourFunction && (c == '(' || c == ')')) continue;
        return false;
    }
    return quote == 0;
}

// The value as it is kept, or nothing when the declaration goes.
std::optional<std::string> CleanValue(std::string_view property, std::string_view raw)
{
    std::string_view value = Trim(raw);
    if (value.size() >= 10 && EqualsNoCase(value.substr(value.size() - 10), "!important"))
        value = TrimRight(value.substr(0, value.size() - 10));
    if (!PlainValue(value)) return std::nullopt;
    std::string out(value);
    // Attributes quote with '"'; font names need no other quotes.
    std::replace(out.begin(), out.end(), '"', '\'');
    // Sizes a screen can hold: Qt draws a 100,000-pixel letter if asked.
    if (!NumbersWithin(value, property == "font-size" ? 72 : 2000)) return std::nullopt;
    return out;
}

bool KnownProperty(std::string_view p)
{
    return IsOneOf(p, {"color",        "background-color", "background",     "font-family",     "font-size",
                       "font-weight",  "font-style",       "font-variant",   "text-align",      "text-decoration",
                       "text-indent",  "text-transform",   "vertical-align", "line-height",     "margin",
                       "margin-top",   "margin-bottom",    "margin-left",    "margin-right",    "padding",
                       "padding-top",  "padding-bottom",   "padding-left",   "padding-right",   "border",
                       "border-width", "border-style",     "border-color",   "border-collapse", "width",
                       "height",       "list-style-type"});
}

bool IsIdent(std::string_view s)
{
    if (s.empty() || s.size() > 64 || IsAsciiDigit(s[0])) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return IsAsciiAlpha(c) || IsAsciiDigit(c) || c == '-' || c == '_'; });
}

bool IsElementName(std::string_view s)
{
    if (s.empty() || s.size() > 16 || !IsAsciiAlpha(s[0])) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return IsAsciiAlpha(c) || IsAsciiDigit(c); });
}

// "p", ".note", "p.note", "#top", "h1#top": one element name, class or id.
// Nothing for anything Qt would have to match against more than the element.
std::optional<std::string> CleanSelector(std::string_view raw, bool& named)
{
    const std::string_view s = Trim(raw);
    std::size_t mark = s.find_first_of(".#");
    const std::string_view element = s.substr(0, mark);
    if (!element.empty() && !IsElementName(element)) return std::nullopt;
    std::string out = Lower(element);
    if (mark != std::string_view::npos) {
        const std::string_view rest = s.substr(mark + 1);
        if (!IsIdent(rest)) return std::nullopt;
        out += s[mark];
        out += rest;
    }
    if (out.empty()) return std::nullopt;
    named = !element.empty();
    return out;
}

// Removes comments; an unclosed one runs to the end.
std::string WithoutComments(std::string_view css)
{
    std::string out;
    out.reserve(css.size());
    std::size_t i = 0;
    while (i < css.size()) {
        if (css.compare(i, 2, "/*") == 0) {
            const std::size_t end = css.find("*/", i + 2);
            if (end == std::string_view::npos) break;
            i = end + 2;
            out += ' ';
            continue;
        }
        out += css[i++];
    }
    return out;
}

// From `i` at an opening brace, the position after its matching one.
std::size_t AfterBlock(std::string_view s, std::size_t i)
{
    int depth = 0;
    for (; i < s.size(); ++i) {
        if (s[i] == '{') ++depth;
        if (s[i] == '}' && --depth == 0) return i + 1;
    }
    return s.size();
}

// The address an "@import" at `i` names, and where the rule ends.
std::string_view ImportTarget(std::string_view s, std::size_t i, std::size_t& end)
{
    const std::size_t semi = s.find(';', i);
    end = semi == std::string_view::npos ? s.size() : semi + 1;
    std::string_view rule = Trim(s.substr(i, end - i - (semi == std::string_view::npos ? 0 : 1)));
    rule = TrimLeft(rule.substr(std::min<std::size_t>(7, rule.size())));  // "@import"
    if (StartsWithNoCase(rule, "url(")) {
        const std::size_t close = rule.find(')');
        if (close == std::string_view::npos) return {};
        rule = Trim(rule.substr(4, close - 4));
    }
    if (!rule.empty() && (rule[0] == '"' || rule[0] == '\'')) {
        const std::size_t close = rule.find(rule[0], 1);
        if (close == std::string_view::npos) return {};
        return rule.substr(1, close - 1);
    }
    const std::size_t space = rule.find_first_of(" \t\r\n");
    return rule.substr(0, space);
}

// ------------------------------------------------------------- elements ----

bool IsVoid(std::string_view n)
{
    return IsOneOf(n, {"br", "hr", "img"});
}

bool IsBlock(std::string_view n)
{
    return IsOneOf(n,
                   {"p",  "div", "h1", "h2", "h3", "h4", "h5",    "h6",      "pre", "blockquote", "center", "address",
                    "ul", "ol",  "li", "dl", "dt", "dd", "table", "caption", "tr",  "td",         "th",     "hr"});
}

bool IsInline(std::string_view n)
{
    return IsOneOf(
        n, {"a",  "b",   "strong", "i",   "em",   "u",   "s",    "strike",  "sub",  "sup",  "small", "big", "code",
            "tt", "kbd", "samp",   "var", "cite", "dfn", "abbr", "acronym", "span", "font", "br",    "img"});
}

bool IsKept(std::string_view n)
{
    return IsBlock(n) || IsInline(n) || IsOneOf(n, {"thead", "tbody", "tfoot"});
}

bool IsList(std::string_view n)
{
    return IsOneOf(n, {"ul", "ol", "dl", "blockquote"});
}

bool IsTablePart(std::string_view n)
{
    return IsOneOf(n, {"table", "thead", "tbody", "tfoot", "tr"});
}

bool ClosesParagraph(std::string_view n)
{
    return IsOneOf(n, {"address", "blockquote", "center", "div", "dl",  "h1",    "h2", "h3", "h4", "h5",
                       "h6",      "hr",         "ol",     "p",   "pre", "table", "ul", "li", "dt", "dd"});
}

// Elements whose content is raw text up to their end tag.
bool IsRawText(std::string_view n)
{
    return IsOneOf(n, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript",
                       "plaintext", "template", "object", "applet", "select"});
}

std::optional<int> SmallNumber(std::string_view v, int max)
{
    const auto n = ParseInt32(Trim(v));
    if (!n || *n < 0 || *n > max) return std::nullopt;
    return *n;
}

bool IsColour(std::string_view v)
{
    if (v.size() >= 4 && v.size() <= 7 && v[0] == '#')
        return std::all_of(v.begin() + 1, v.end(), [](char c) { return HexDigitValue(c) >= 0; });
    return !v.empty() && v.size() <= 20 && std::all_of(v.begin(), v.end(), IsAsciiAlpha);
}

bool IsLengthOrPercent(std::string_view v, int maxPixels)
{
    if (!v.empty() && v.back() == '%') return SmallNumber(v.substr(0, v.size() - 1), 100).has_value();
    return SmallNumber(v, maxPixels).has_value();
}

struct Attribute {
    std::string Name;
    std::string Value;
    bool HasValue = false;
};

// ------------------------------------------------------------- the page ----

struct Open {
    std::string Name;
    // Tables: rows and widest row so far; rows: cells so far.
    std::size_t Rows = 0;
    std::size_t Columns = 0;
    std::size_t Cells = 0;
    std::size_t RowsBelow = 0;  // rows a rowspan reaches below the last row
};

class Rewriter {
public:
    Rewriter(std::string_view name, const StyleSheetSource& sheets, const HtmlPageLimits& limits)
        : name_(name), sheets_(sheets), limits_(limits)
    {}

    HtmlPageVerdict Verdict() const { return verdict_; }
    bool Failed() const { return verdict_ != HtmlPageVerdict::Fine; }

    void Run(std::string_view s)
    {
        std::size_t pos = 0;
        while (pos < s.size() && !Failed()) {
            const std::size_t lt = s.find('<', pos);
            if (lt == std::string_view::npos) {
                Text(s.substr(pos));
                break;
            }
            if (lt > pos) Text(s.substr(pos, lt - pos));
            pos = Markup(s, lt);
        }
        PopTo(0);
    }

    void RunPlain(std::string_view s)
    {
        OpenElement("pre", {});
        Text(s, true);
        PopTo(0);
    }

    std::string Take()
    {
        std::string css;
        std::size_t rules = 0;
        for (const std::string& piece : style_) {
            std::size_t count = 0;
            std::string clean = CleanStyleSheet(piece, &count);
            // Families named by the sheets count as the page's own do.
            for (std::size_t at = clean.find("font-family:"); at != std::string::npos;
                 at = clean.find("font-family:", at + 1)) {
                if (!NewFamilies(FamilyOf(std::string_view(clean).substr(at)))) {
                    const std::size_t end = clean.find(';', at);
                    clean.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
                }
            }
            if (rules + count > limits_.MaxStyleRules) break;
            rules += count;
            css += clean;
        }
        // Qt tries every rule on every element: too much of both and the
        // page goes plain rather than slow.
        if (rules * elements_ > limits_.MaxSelectorWork) css.clear();
        std::string out = "<html><head>";
        if (!css.empty()) out += "<style>" + css + "</style>";
        out += "</head><body>";
        out += body_;
        out += "</body></html>";
        return out;
    }

private:
    // ------------------------------------------------------- tokens ----

    std::size_t Markup(std::string_view s, std::size_t lt)
    {
        const std::size_t i = lt + 1;
        if (s.compare(i, 3, "!--") == 0) {
            const std::size_t end = s.find("-->", i + 3);
            return end == std::string_view::npos ? s.size() : end + 3;
        }
        if (i < s.size() && (s[i] == '!' || s[i] == '?')) {
            const std::size_t end = s.find('>', i);
            return end == std::string_view::npos ? s.size() : end + 1;
        }
        const bool closing = i < s.size() && s[i] == '/';
        std::size_t k = closing ? i + 1 : i;
        if (k >= s.size() || !IsAsciiAlpha(s[k])) {
            if (closing) {
                // "</>" and "</ x>": gone, as HTML has it.
                const std::size_t end = s.find('>', k);
                return end == std::string_view::npos ? s.size() : end + 1;
            }
            Text("<");
            return lt + 1;
        }
        std::string name;
        while (k < s.size() && !IsHtmlSpace(s[k]) && s[k] != '/' && s[k] != '>') name += AsciiLower(s[k++]);
        std::vector<Attribute> attributes;
        bool ended = false;
        while (k < s.size()) {
            while (k < s.size() && (IsHtmlSpace(s[k]) || s[k] == '/')) ++k;
            if (k >= s.size()) break;
            if (s[k] == '>') {
                ended = true;
                ++k;
                break;
            }
            Attribute a;
            while (k < s.size() && !IsHtmlSpace(s[k]) && s[k] != '/' && s[k] != '>' && (a.Name.empty() || s[k] != '='))
                a.Name += AsciiLower(s[k++]);
            while (k < s.size() && IsHtmlSpace(s[k])) ++k;
            if (k < s.size() && s[k] == '=') {
                ++k;
                while (k < s.size() && IsHtmlSpace(s[k])) ++k;
                a.HasValue = true;
                if (k < s.size() && (s[k] == '"' || s[k] == '\'')) {
                    const std::size_t close = s.find(s[k], k + 1);
                    // An unclosed quote takes the rest of the page with it.
                    if (close == std::string_view::npos) return s.size();
                    a.Value = DecodeEntities(s.substr(k + 1, close - k - 1));
                    k = close + 1;
                } else {
                    const std::size_t start = k;
                    while (k < s.size() && !IsHtmlSpace(s[k]) && s[k] != '>') ++k;
                    a.Value = DecodeEntities(s.substr(start, k - start));
                }
            }
            if (attributes.size() < 64) attributes.push_back(std::move(a));
        }
        if (!ended) return s.size();
        if (closing) {
            CloseElement(name);
            return k;
        }
        if (IsRawText(name)) return RawText(s, k, name, attributes);
        if (name == "link") {
            Link(attributes);
            return k;
        }
        if (IsKept(name)) OpenElement(name, attributes);
        return k;
    }

    std::size_t RawText(std::string_view s, std::size_t from, const std::string& name,
                        const std::vector<Attribute>& attributes)
    {
        std::size_t end = s.size();
        std::size_t after = s.size();
        if (name != "plaintext") {
            for (std::size_t k = s.find("</", from); k != std::string_view::npos; k = s.find("</", k + 2)) {
                if (EqualsNoCase(s.substr(k + 2, name.size()), name) &&
                    (k + 2 + name.size() >= s.size() || IsHtmlSpace(s[k + 2 + name.size()]) ||
                     s[k + 2 + name.size()] == '>' || s[k + 2 + name.size()] == '/')) {
                    end = k;
                    const std::size_t close = s.find('>', k);
                    after = close == std::string_view::npos ? s.size() : close + 1;
                    break;
                }
            }
        }
        const std::string_view content = s.substr(from, end - from);
        if (name == "style") {
            Style(content, name_, 0);
        } else if (name == "textarea") {
            Text(DecodeEntities(content), true);
        } else if (name == "xmp" || name == "plaintext") {
            OpenElement("pre", {});
            Text(content, true);
            CloseElement("pre");
        }
        (void)attributes;
        return after;
    }

    // ----------------------------------------------------------- text ----

    static void Escape(std::string& out, char c)
    {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }

    bool InPre() const { return pre_ > 0; }

    // Text as written in the page (`decoded` when its references are read).
    void Text(std::string_view raw, bool decoded = false)
    {
        const std::string text = decoded ? std::string(raw) : DecodeEntities(raw);
        if (text.empty()) return;
        // Text straight inside a table, between its cells, is not drawn.
        if (!stack_.empty() && IsTablePart(stack_.back().Name)) return;
        std::size_t i = 0;
        while (i < text.size() && !Failed()) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            len = std::min(len, text.size() - i);
            std::uint32_t cp = c;
            if (len == 2) cp = ((c & 0x1Fu) << 6) | (text[i + 1] & 0x3Fu);
            if (len == 3) cp = ((c & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3Fu);
            if (len == 4)
                cp = ((c & 0x07u) << 18) | ((text[i + 1] & 0x3Fu) << 12) | ((text[i + 2] & 0x3Fu) << 6) |
                     (text[i + 3] & 0x3Fu);
            const std::string_view piece(text.data() + i, len);
            i += len;
            if (cp == '\r') continue;
            if (cp == '\n' && InPre()) {
                body_ += '\n';
                Block();
                continue;
            }
            // Qt's own markers of paragraphs, frames and objects in a
            // document, and control characters, never come from a page.
            if (cp == 0x2028 || cp == 0x2029 || cp == '\n' || cp == '\t' || cp == '\f') {
                body_ += ' ';
                word_ = 0;
                ++blockChars_;
                continue;
            }
            if (cp < 0x20 || cp == 0x7F || cp == 0xFFFC || cp == 0xFDD0 || cp == 0xFDD1 || cp == 0xFEFF) continue;
            // Qt shapes a letter with all its marks as one cluster, in time
            // that grows steeply with their number.
            if (IsClusterExtender(cp)) {
                if (++extenders_ > limits_.MaxClusterExtenders) continue;
            } else {
                extenders_ = 0;
            }
            // Counted as Qt counts a block's length: in UTF-16 units.
            blockChars_ += cp > 0xFFFF ? 2 : 1;
            if (blockChars_ > limits_.MaxBlockChars) {
                Fail(HtmlPageVerdict::TooLarge);
                return;
            }
            if (cp == ' ' || cp == 0x200B) {
                word_ = 0;
            } else if (++word_ > limits_.MaxWordChars && !InPre()) {
                body_ += "\u200B";
                word_ = 1;
                if (++blockChars_ > limits_.MaxBlockChars) {
                    Fail(HtmlPageVerdict::TooLarge);
                    return;
                }
            }
            if (len == 1)
                Escape(body_, piece[0]);
            else
                body_ += piece;
        }
    }

    void Block()
    {
        blockChars_ = 0;
        blockPictures_ = 0;
        word_ = 0;
        if (++blocks_ > limits_.MaxBlocks) Fail(HtmlPageVerdict::TooLarge);
    }

    void Fail(HtmlPageVerdict verdict)
    {
        if (!Failed()) verdict_ = verdict;
    }

    // ------------------------------------------------------- elements ----

    int FindOpen(std::initializer_list<std::string_view> names, std::initializer_list<std::string_view> scope) const
    {
        for (std::size_t i = stack_.size(); i-- > 0;) {
            if (IsOneOf(stack_[i].Name, names)) return static_cast<int>(i);
            if (IsOneOf(stack_[i].Name, scope)) return -1;
        }
        return -1;
    }

    void CloseIfOpen(std::initializer_list<std::string_view> names, std::initializer_list<std::string_view> scope)
    {
        const int at = FindOpen(names, scope);
        if (at >= 0) PopTo(static_cast<std::size_t>(at));
    }

    void OpenElement(const std::string& name, const std::vector<Attribute>& attributes)
    {
        if (Failed()) return;
        if (ClosesParagraph(name)) CloseIfOpen({"p"}, {"table", "td", "th", "caption", "li", "dd", "dt"});
        if (IsOneOf(name, {"h1", "h2", "h3", "h4", "h5", "h6"}) && !stack_.empty() &&
            IsOneOf(stack_.back().Name, {"h1", "h2", "h3", "h4", "h5", "h6"}))
            PopTo(stack_.size() - 1);
        if (name == "a") CloseIfOpen({"a"}, {"table", "td", "th", "caption"});
        if (name == "li") {
            CloseIfOpen({"li"}, {"ul", "ol", "table", "td", "th"});
            if (FindOpen({"ul", "ol"}, {"table", "td", "th", "caption"}) < 0) return;
        } else if (name == "dt" || name == "dd") {
            CloseIfOpen({"dt", "dd"}, {"dl", "table", "td", "th"});
            if (FindOpen({"dl"}, {"table", "td", "th", "caption"}) < 0) return;
        } else if (name == "thead" || name == "tbody" || name == "tfoot" || name == "caption") {
            const int table = FindOpen({"table"}, {});
            if (table < 0) return;
            PopTo(static_cast<std::size_t>(table) + 1);
        } else if (name == "tr") {
            const int table = FindOpen({"table"}, {});
            if (table < 0) return;
            const int part = FindOpen({"thead", "tbody", "tfoot"}, {"table"});
            PopTo(static_cast<std::size_t>(part >= 0 ? part : table) + 1);
        } else if (name == "td" || name == "th") {
            const int table = FindOpen({"table"}, {});
            if (table < 0) return;
            const int row = FindOpen({"tr"}, {"table"});
            if (row < 0) {
                const int part = FindOpen({"thead", "tbody", "tfoot"}, {"table"});
                PopTo(static_cast<std::size_t>(part >= 0 ? part : table) + 1);
                OpenElement("tr", {});
                if (Failed()) return;
            } else {
                PopTo(static_cast<std::size_t>(row) + 1);
            }
        } else if (!stack_.empty() && IsTablePart(stack_.back().Name) && name != "table") {
            // Only rows and cells go straight into a table.
            return;
        }

        if (++elements_ > limits_.MaxElements) {
            Fail(HtmlPageVerdict::TooManyElements);
            return;
        }
        if (IsBlock(name)) Block();
        // A line break stays inside its paragraph in Qt's document.
        if (name == "br") {
            word_ = 0;
            if (++blockChars_ > limits_.MaxBlockChars) Fail(HtmlPageVerdict::TooLarge);
        }
        // Qt's import pays for every picture with a walk over its whole
        // paragraph, before the document can be looked at.
        if (name == "img" && ++blockPictures_ > limits_.MaxBlockPictures) Fail(HtmlPageVerdict::TooLarge);
        if (Failed()) return;

        std::string tag = "<" + name;
        int span = 1;
        int rowSpan = 1;
        for (const Attribute& a : attributes) {
            if (const auto kept = KeepAttribute(name, a, span, rowSpan)) tag += *kept;
        }
        tag += '>';
        body_ += tag;

        if (name == "td" || name == "th") {
            Open& row = stack_.back();
            row.Cells += static_cast<std::size_t>(span);
            // The table's row count grows to what this cell spans.
            for (std::size_t i = stack_.size(); i-- > 0;) {
                if (stack_[i].Name == "table") {
                    stack_[i].RowsBelow = std::max(stack_[i].RowsBelow, static_cast<std::size_t>(rowSpan - 1));
                    break;
                }
            }
        }
        if (IsVoid(name)) return;
        Open open;
        open.Name = name;
        stack_.push_back(std::move(open));
        if (name == "table") ++tables_;
        if (IsList(name)) ++lists_;
        if (name == "pre") ++pre_;
        if (static_cast<int>(stack_.size()) > limits_.MaxDepth || tables_ > limits_.MaxTableDepth ||
            lists_ > limits_.MaxListDepth)
            Fail(HtmlPageVerdict::TooDeep);
    }

    // Qt asks the system's font matching for every family a page names that
    // is not installed, each time anew: a page gets a few families.
    bool NewFamilies(std::string_view families)
    {
        const std::string key = Lower(Trim(families));
        if (families_.count(key)) return true;
        if (families_.size() >= limits_.MaxFontFamilies) return false;
        families_.insert(key);
        return true;
    }

    static std::string_view FamilyOf(std::string_view declarations)
    {
        const std::size_t at = declarations.find("font-family:");
        const std::size_t from = at + 12;
        const std::size_t end = declarations.find(';', from);
        return Trim(declarations.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
    }

    static std::string WithoutFamily(const std::string& declarations)
    {
        const std::size_t at = declarations.find("font-family:");
        const std::size_t end = declarations.find(';', at);
        std::string out = declarations.substr(0, at);
        if (end != std::string::npos) out += declarations.substr(end + 1);
        return std::string(Trim(out));
    }

    std::optional<std::string> KeepAttribute(const std::string& element, const Attribute& a, int& span, int& rowSpan)
    {
        const std::string& n = a.Name;
        const std::string_view v = a.Value;
        auto quoted = [&n](std::string_view value) {
            std::string out = " " + n + "=\"";
            for (const char c : value) Escape(out, c);
            return out + "\"";
        };
        if (n == "class" && v.size() <= 200 && std::all_of(v.begin(), v.end(), [](char c) {
                return IsAsciiAlpha(c) || IsAsciiDigit(c) || c == '-' || c == '_' || c == ' ';
            }))
            return quoted(v);
        if (n == "id" || (n == "name" && element == "a")) {
            if (v.empty() || v.size() > 200) return std::nullopt;
            return quoted(v);
        }
        if (n == "style") {
            if (styleBytes_ + v.size() > limits_.MaxStyleBytes) return std::nullopt;
            styleBytes_ += v.size();
            std::string clean = CleanDeclarations(v);
            if (clean.find("font-family:") != std::string::npos && !NewFamilies(FamilyOf(clean)))
                clean = WithoutFamily(clean);
            if (clean.empty()) return std::nullopt;
            return quoted(clean);
        }
        if (n == "title" && (element == "a" || element == "span" || element == "img") && v.size() <= 1000)
            return quoted(v);
        if (n == "align" && IsOneOf(Lower(v), {"left", "right", "center", "justify"}) &&
            IsOneOf(element,
                    {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "table", "tr", "td", "th", "caption", "img"})) {
            // A picture or table aligned to a side floats there; past the
            // page's floats it stays where it stands.
            const bool floats = (element == "img" || element == "table") && IsOneOf(Lower(v), {"left", "right"});
            if (floats && ++floats_ > limits_.MaxFloats) return std::nullopt;
            return quoted(Lower(v));
        }
        if (element == "a" && n == "href" && v.size() <= 2048) return quoted(v);
        if (element == "img") {
            if ((n == "src" && v.size() <= 2048) || (n == "alt" && v.size() <= 1000)) return quoted(v);
            if ((n == "width" || n == "height") && SmallNumber(v, limits_.MaxPictureSide)) return quoted(Trim(v));
            return std::nullopt;
        }
        if (element == "table") {
            if (n == "border" && SmallNumber(v, 20)) return quoted(Trim(v));
            if ((n == "cellpadding" || n == "cellspacing") && SmallNumber(v, 100)) return quoted(Trim(v));
        }
        if (element == "table" || element == "td" || element == "th") {
            if (n == "width" && IsLengthOrPercent(Trim(v), 2000)) return quoted(Trim(v));
        }
        if ((element == "table" || element == "td" || element == "th" || element == "tr") && n == "bgcolor" &&
            IsColour(Trim(v)))
            return quoted(Trim(v));
        if ((element == "td" || element == "th" || element == "tr") && n == "valign" &&
            IsOneOf(Lower(Trim(v)), {"top", "middle", "bottom", "baseline"}))
            return quoted(Lower(Trim(v)));
        if (element == "td" || element == "th") {
            if (n == "nowrap") return std::string(" nowrap");
            if (n == "colspan" || n == "rowspan") {
                const auto number = SmallNumber(v, limits_.MaxSpan);
                if (!number || *number < 1) return std::nullopt;
                (n == "colspan" ? span : rowSpan) = *number;
                return quoted(std::to_string(*number));
            }
        }
        if (element == "font") {
            if (n == "color" && IsColour(Trim(v))) return quoted(Trim(v));
            const std::string_view t = Trim(v);
            if (n == "size" && !t.empty() && t.size() <= 2 && t.back() >= '1' && t.back() <= '7' &&
                (t.size() == 1 || t[0] == '+' || t[0] == '-'))
                return quoted(t);
            if (n == "face" && PlainValue(t) && t.find_first_of("\"'") == std::string_view::npos && NewFamilies(t))
                return quoted(t);
        }
        if (element == "ol" && n == "type" && IsOneOf(Trim(v), {"1", "a", "A", "i", "I"})) return quoted(Trim(v));
        if (element == "ol" && n == "start" && SmallNumber(v, 100000)) return quoted(Trim(v));
        if (element == "ul" && n == "type" && IsOneOf(Lower(Trim(v)), {"disc", "circle", "square"}))
            return quoted(Lower(Trim(v)));
        return std::nullopt;
    }

    void CloseElement(const std::string& name)
    {
        if (!IsKept(name) || IsVoid(name)) return;
        // An end tag reaches no further out than the table it is in.
        for (std::size_t i = stack_.size(); i-- > 0;) {
            if (stack_[i].Name == name) {
                PopTo(i);
                return;
            }
            if (stack_[i].Name == "table" || ((stack_[i].Name == "td" || stack_[i].Name == "th") &&
                                              !IsOneOf(name, {"tr", "thead", "tbody", "tfoot", "table"})))
                return;
        }
    }

    void PopTo(std::size_t index)
    {
        while (stack_.size() > index) {
            Open top = std::move(stack_.back());
            stack_.pop_back();
            body_ += "</" + top.Name + ">";
            if (IsBlock(top.Name)) {
                blockChars_ = 0;
                blockPictures_ = 0;
                word_ = 0;
            }
            if (top.Name == "pre") --pre_;
            if (IsList(top.Name)) --lists_;
            if (top.Name == "tr") {
                for (std::size_t i = stack_.size(); i-- > 0;) {
                    if (stack_[i].Name == "table") {
                        Open& table = stack_[i];
                        ++table.Rows;
                        table.Columns = std::max(table.Columns, top.Cells);
                        if (table.RowsBelow > 0) --table.RowsBelow;
                        break;
                    }
                }
            }
            if (top.Name == "table") {
                // Qt makes a full grid: every row as wide as the widest.
                const std::size_t rows = std::max<std::size_t>(1, top.Rows + top.RowsBelow);
                const std::size_t columns = std::max<std::size_t>(1, top.Columns);
                tableWork_ += rows * columns << (tables_ - 1);
                --tables_;
                if (tableWork_ > limits_.MaxTableWork) Fail(HtmlPageVerdict::TooMuchTable);
            }
        }
    }

    // ---------------------------------------------------------- style ----

    void Link(const std::vector<Attribute>& attributes)
    {
        bool sheet = false;
        std::string_view href;
        for (const Attribute& a : attributes) {
            if (a.Name == "rel") {
                const std::string rel = Lower(a.Value);
                sheet = rel.find("stylesheet") != std::string::npos && rel.find("alternate") == std::string::npos;
            }
            if (a.Name == "href") href = a.Value;
        }
        if (sheet && !href.empty()) Sheet(name_, href, 0);
    }

    void Sheet(std::string_view base, std::string_view link, int depth)
    {
        // Thousands of links or imports are looked at no more than this.
        if (!sheets_ || depth > limits_.MaxImportDepth || sheetCount_ >= limits_.MaxStyleSheets ||
            ++sheetLookups_ > 4 * limits_.MaxStyleSheets)
            return;
        auto sheet = sheets_(base, link);
        if (!sheet || !loaded_.insert(sheet->Name).second) return;
        ++sheetCount_;
        if (styleBytes_ + sheet->Text.size() > limits_.MaxStyleBytes) return;
        styleBytes_ += sheet->Text.size();
        Style(sheet->Text, sheet->Name, depth);
    }

    // A sheet's imports come before its own rules, as in the cascade.
    void Style(std::string_view css, std::string_view base, int depth)
    {
        const std::string text = WithoutComments(css);
        const std::string_view s = text;
        std::string rules;
        std::size_t i = 0;
        while (i < s.size()) {
            if (s[i] != '@') {
                const std::size_t next = s.find_first_of("@{", i);
                if (next == std::string_view::npos) {
                    rules += s.substr(i);
                    break;
                }
                if (s[next] == '{') {
                    const std::size_t after = AfterBlock(s, next);
                    rules += s.substr(i, after - i);
                    i = after;
                } else {
                    rules += s.substr(i, next - i);
                    i = next;
                }
                continue;
            }
            if (StartsWithNoCase(s.substr(i), "@import")) {
                std::size_t end = 0;
                const std::string target(ImportTarget(s, i, end));
                if (!target.empty()) Sheet(base, target, depth + 1);
                i = end;
                continue;
            }
            // Other at-rules (media, font faces, ...) are left out whole.
            const std::size_t semi = s.find(';', i);
            const std::size_t brace = s.find('{', i);
            if (brace != std::string_view::npos && (semi == std::string_view::npos || brace < semi))
                i = AfterBlock(s, brace);
            else
                i = semi == std::string_view::npos ? s.size() : semi + 1;
        }
        style_.push_back(std::move(rules));
    }

    std::string_view name_;
    const StyleSheetSource& sheets_;
    const HtmlPageLimits& limits_;
    HtmlPageVerdict verdict_ = HtmlPageVerdict::Fine;

    std::string body_;
    std::vector<Open> stack_;
    std::size_t elements_ = 0;
    std::size_t blocks_ = 0;
    std::size_t blockChars_ = 0;
    std::size_t blockPictures_ = 0;
    std::size_t floats_ = 0;
    std::size_t word_ = 0;
    std::size_t extenders_ = 0;
    std::size_t tableWork_ = 0;
    int tables_ = 0;
    int lists_ = 0;
    int pre_ = 0;

    std::vector<std::string> style_;
    std::set<std::string> loaded_;
    std::set<std::string> families_;
    std::size_t sheetCount_ = 0;
    std::size_t sheetLookups_ = 0;
    std::size_t styleBytes_ = 0;
};

}  // namespace

std::string CleanDeclarations(std::string_view css)
{
    std::string out;
    std::size_t i = 0;
    while (i <= css.size()) {
        std::size_t semi = css.find(';', i);
        if (semi == std::string_view::npos) semi = css.size();
        const std::string_view declaration = css.substr(i, semi - i);
        i = semi + 1;
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string property = Lower(Trim(declaration.substr(0, colon)));
        if (!KnownProperty(property)) continue;
        const auto value = CleanValue(property, declaration.substr(colon + 1));
        if (!value) continue;
        if (!out.empty()) out += ' ';
        out += property + ": " + *value + ";";
    }
    return out;
}

std::string CleanStyleSheet(std::string_view raw, std::size_t* ruleCount)
{
    const std::string text = WithoutComments(raw);
    const std::string_view css = text;
    std::string out;
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < css.size()) {
        const std::size_t open = css.find_first_of("{}@", i);
        if (open == std::string_view::npos) break;
        if (css[open] == '}') {
            i = open + 1;
            continue;
        }
        if (css[open] == '@') {
            const std::size_t semi = css.find(';', open);
            const std::size_t brace = css.find('{', open);
            if (brace != std::string_view::npos && (semi == std::string_view::npos || brace < semi))
                i = AfterBlock(css, brace);
            else
                i = semi == std::string_view::npos ? css.size() : semi + 1;
            continue;
        }
        const std::string_view selectors = css.substr(i, open - i);
        const std::size_t after = AfterBlock(css, open);
        const std::size_t close = after > open + 1 && css[after - 1] == '}' ? after - 1 : after;
        const std::string declarations = CleanDeclarations(css.substr(open + 1, close - open - 1));
        i = after;
        if (declarations.empty()) continue;
        std::string kept;
        std::size_t from = 0;
        while (from <= selectors.size()) {
            std::size_t comma = selectors.find(',', from);
            if (comma == std::string_view::npos) comma = selectors.size();
            bool named = false;
            if (const auto selector = CleanSelector(selectors.substr(from, comma - from), named)) {
                if (!kept.empty()) kept += ", ";
                kept += *selector;
                ++count;
            }
            from = comma + 1;
        }
        if (!kept.empty()) out += kept + " { " + declarations + " }\n";
    }
    if (ruleCount) *ruleCount = count;
    return out;
}

RewrittenPage RewriteHtmlPage(std::string_view html, std::string_view name, const StyleSheetSource& sheets,
                              const HtmlPageLimits& limits)
{
    RewrittenPage page;
    if (html.size() > limits.MaxBytes) {
        page.Verdict = HtmlPageVerdict::TooLarge;
        return page;
    }
    Rewriter rewriter(name, sheets, limits);
    rewriter.Run(html);
    page.Verdict = rewriter.Verdict();
    if (page.Verdict == HtmlPageVerdict::Fine) page.Html = rewriter.Take();
    return page;
}

RewrittenPage RewritePlainText(std::string_view text, const HtmlPageLimits& limits)
{
    RewrittenPage page;
    if (text.size() > limits.MaxBytes) {
        page.Verdict = HtmlPageVerdict::TooLarge;
        return page;
    }
    const StyleSheetSource none;
    Rewriter rewriter({}, none, limits);
    rewriter.RunPlain(text);
    page.Verdict = rewriter.Verdict();
    if (page.Verdict == HtmlPageVerdict::Fine) page.Html = rewriter.Take();
    return page;
}

}  // namespace vintrel
