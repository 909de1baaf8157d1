#pragma once

// A help page is read once, here, and written again for Qt's rich-text
// engine: well formed, every element closed where it ends, only the elements
// and attributes help pages need, every attribute quoted, text escaped, and
// all style in one <style> of plain rules. Qt's own HTML parser then has
// nothing left to read differently from us ("< table>", an unbalanced quote,
// <textarea> and <xmp> are text or gone), so the bounds counted here are
// counted on what Qt lays out. Work and memory stay proportional to the page.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "helpviewer/HelpBounds.h"

namespace vintrel {

enum class HtmlPageVerdict {
    Fine,
    TooLarge,
    TooManyElements,
    TooMuchTable,
    TooDeep,
};

struct StyleSheetText {
    std::string Name;       // absolute object name: each sheet is read once
    std::string_view Text;  // held by the caller for the rewrite's length
};

// Finds the style sheet `link` refers to from object `base`; nothing when
// there is none.
using StyleSheetSource = std::function<std::optional<StyleSheetText>(std::string_view base, std::string_view link)>;

struct RewrittenPage {
    HtmlPageVerdict Verdict = HtmlPageVerdict::Fine;
    std::string Html;  // empty unless Fine
};

// `html` is the page `name` as UTF-8.
RewrittenPage RewriteHtmlPage(std::string_view html, std::string_view name, const StyleSheetSource& sheets,
                              const HtmlPageLimits& limits = {});

// Plain text, shown as written (lines kept, long lines wrapped).
RewrittenPage RewritePlainText(std::string_view text, const HtmlPageLimits& limits = {});

// Rules, each selector one element name, class or id (or one of each), with
// the declarations help pages use at sizes a screen can hold. Everything
// else, at-rules included, is left out.
std::string CleanStyleSheet(std::string_view css, std::size_t* ruleCount = nullptr);
// The declarations of one style attribute, cleaned the same way.
std::string CleanDeclarations(std::string_view css);

}  // namespace vintrel
