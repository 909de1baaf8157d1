#include "platform/HtmlPageCheck.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/ChmText.h"
#include "text/Text.h"

namespace vintrel {

namespace {

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool IsVoid(std::string_view name)
{
    return IsOneOf(name, {"area", "base", "basefont", "br", "col", "embed", "frame", "hr", "img", "input", "isindex",
                          "keygen", "link", "meta", "param", "source", "track", "wbr"});
}

bool IsList(std::string_view name)
{
    return IsOneOf(name, {"ul", "ol", "dl", "menu", "dir", "blockquote"});
}

// Elements that end an open paragraph, as in HTML.
bool ClosesParagraph(std::string_view name)
{
    return IsOneOf(name,
                   {"address", "blockquote", "center", "div",  "dl",  "fieldset", "form", "h1",  "h2",    "h3", "h4",
                    "h5",      "h6",         "hr",     "menu", "dir", "ol",       "p",    "pre", "table", "ul"});
}

class Checker {
public:
    explicit Checker(const HtmlPageLimits& limits) : limits_(limits) {}

    bool Open(const std::string& name)
    {
        if (++elements_ > limits_.MaxElements) {
            verdict_ = HtmlPageVerdict::TooManyElements;
            return false;
        }
        if (ClosesParagraph(name))
            CloseIfOpen("p", {"table", "td", "th", "li", "dd", "dt", "div", "blockquote", "button"});
        if (name == "li")
            CloseIfOpen("li", {"ul", "ol", "menu", "dir", "table"});
        else if (name == "dt" || name == "dd")
            CloseIfOpen2("dt", "dd", {"dl", "table"});
        else if (name == "tr")
            CloseIfOpen("tr", {"table"});
        else if (name == "td" || name == "th")
            CloseIfOpen2("td", "th", {"tr", "table"});
        else if (name == "option")
            CloseIfOpen("option", {"select"});
        if ((name == "td" || name == "th") && tables_ > 0) {
            tableWork_ += std::size_t{1} << (tables_ - 1);
            if (tableWork_ > limits_.MaxTableWork) {
                verdict_ = HtmlPageVerdict::TooMuchTable;
                return false;
            }
        }
        if (IsVoid(name)) return true;
        stack_.push_back(name);
        if (name == "table") ++tables_;
        if (IsList(name)) ++lists_;
        if (static_cast<int>(stack_.size()) > limits_.MaxDepth || tables_ > limits_.MaxTableDepth ||
            lists_ > limits_.MaxListDepth) {
            verdict_ = HtmlPageVerdict::TooDeep;
            return false;
        }
        return true;
    }

    void Close(const std::string& name)
    {
        // An end tag with no open element of its name is ignored.
        for (std::size_t i = stack_.size(); i-- > 0;) {
            if (stack_[i] == name) {
                PopTo(i);
                return;
            }
        }
    }

    HtmlPageVerdict Verdict() const { return verdict_; }

private:
    // Closes the innermost open `name` unless one of `scope` is open inside it.
    void CloseIfOpen(std::string_view name, std::initializer_list<std::string_view> scope)
    {
        CloseIfOpen2(name, name, scope);
    }

    void CloseIfOpen2(std::string_view a, std::string_view b, std::initializer_list<std::string_view> scope)
    {
        for (std::size_t i = stack_.size(); i-- > 0;) {
            if (stack_[i] == a || stack_[i] == b) {
                PopTo(i);
                return;
            }
            if (IsOneOf(stack_[i], scope)) return;
        }
    }

    void PopTo(std::size_t index)
    {
        while (stack_.size() > index) {
            if (stack_.back() == "table") --tables_;
            if (IsList(stack_.back())) --lists_;
            stack_.pop_back();
        }
    }

    const HtmlPageLimits& limits_;
    std::vector<std::string> stack_;
    std::size_t elements_ = 0;
    std::size_t tableWork_ = 0;
    int tables_ = 0;
    int lists_ = 0;
    HtmlPageVerdict verdict_ = HtmlPageVerdict::Fine;
};

// Skips a quoted or bare attribute list up to the tag's '>'; returns the
// position after it, or npos.
std::size_t EndOfTag(std::string_view s, std::size_t i)
{
    while (i < s.size()) {
        const char c = s[i];
        if (c == '>') return i + 1;
        if (c == '"' || c == '\'') {
            const std::size_t end = s.find(c, i + 1);
            if (end == std::string_view::npos) return std::string_view::npos;
            i = end + 1;
            continue;
        }
        ++i;
    }
    return std::string_view::npos;
}

}  // namespace

HtmlPageVerdict CheckHtmlPage(std::string_view s, const HtmlPageLimits& limits)
{
    if (s.size() > limits.MaxBytes) return HtmlPageVerdict::TooLarge;
    Checker checker(limits);
    std::size_t pos = 0;
    for (;;) {
        const std::size_t lt = NextTagStart(s, pos);
        if (lt == std::string_view::npos) break;
        std::size_t i = lt + 1;
        const bool closing = i < s.size() && s[i] == '/';
        if (closing) ++i;
        std::string name;
        while (i < s.size() && (IsAsciiAlpha(s[i]) || (!name.empty() && IsAsciiDigit(s[i]))) && name.size() < 16)
            name += AsciiLower(s[i++]);
        if (name.empty()) {
            // "<!DOCTYPE", "<?xml" and a lone '<' in text.
            pos = lt + 1;
            if (i < s.size() && (s[i] == '!' || s[i] == '?')) {
                const std::size_t end = s.find('>', i);
                pos = end == std::string_view::npos ? s.size() : end + 1;
            }
            continue;
        }
        const std::size_t end = EndOfTag(s, i);
        pos = end == std::string_view::npos ? s.size() : end;
        if (closing) {
            checker.Close(name);
            continue;
        }
        const bool selfClosing = end != std::string_view::npos && end >= 2 && s[end - 2] == '/';
        if (!checker.Open(name)) return checker.Verdict();
        if (selfClosing && !IsVoid(name)) checker.Close(name);
        if (name == "script" || name == "style" || name == "textarea" || name == "title" || name == "xmp") {
            // Raw text up to the matching end tag.
            const std::string endTag = "</" + name;
            std::size_t k = pos;
            for (;;) {
                k = s.find("</", k);
                if (k == std::string_view::npos || EqualsNoCase(s.substr(k, endTag.size()), endTag)) break;
                k += 2;
            }
            pos = k == std::string_view::npos ? s.size() : k;
        }
    }
    return checker.Verdict();
}

}  // namespace vintrel
