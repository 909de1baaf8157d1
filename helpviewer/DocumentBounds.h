#pragma once

// The page as Qt built it, counted before Qt lays it out: blocks, the
// characters of each, tables inside tables and their grid cells, frames
// inside frames. The rewrite keeps pages within the same bounds; this walk
// holds them on the very tree that is laid out, whatever Qt's parser made of
// the rewritten page.

#include "helpviewer/HelpBounds.h"
#include "helpviewer/HtmlPageRewrite.h"

class QTextDocument;

namespace vintrel {

HtmlPageVerdict CheckDocument(const QTextDocument& document, const HtmlPageLimits& limits = {});

}  // namespace vintrel
