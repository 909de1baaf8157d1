#include "helpviewer/DocumentBounds.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace vintrel {

namespace {

class Walk {
public:
    explicit Walk(const HtmlPageLimits& limits) : limits_(limits) {}

    HtmlPageVerdict Frame(const QTextFrame* frame, int tables, int depth)
    {
        if (depth > limits_.MaxDepth) return HtmlPageVerdict::TooDeep;
        if (const auto* table = qobject_cast<const QTextTable*>(frame)) {
            if (++tables > limits_.MaxTableDepth) return HtmlPageVerdict::TooDeep;
            const std::size_t cells = std::size_t(table->rows()) * std::size_t(table->columns());
            work_ += cells << (tables - 1);
            if (work_ > limits_.MaxTableWork) return HtmlPageVerdict::TooMuchTable;
        }
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (const QTextFrame* child = it.currentFrame()) {
                const HtmlPageVerdict verdict = Frame(child, tables, depth + 1);
                if (verdict != HtmlPageVerdict::Fine) return verdict;
                continue;
            }
            const QTextBlock block = it.currentBlock();
            if (++blocks_ > limits_.MaxBlocks) return HtmlPageVerdict::TooLarge;
            // The rewrite puts a break opportunity into every long word,
            // which Qt keeps, so the block's length is what counts here.
            if (std::size_t(block.length()) > limits_.MaxBlockChars + 1) return HtmlPageVerdict::TooLarge;
        }
        return HtmlPageVerdict::Fine;
    }

private:
    const HtmlPageLimits& limits_;
    std::size_t blocks_ = 0;
    std::size_t work_ = 0;
};

}  // namespace

HtmlPageVerdict CheckDocument(const QTextDocument& document, const HtmlPageLimits& limits)
{
    Walk walk(limits);
    return walk.Frame(document.rootFrame(), 0, 0);
}

}  // namespace vintrel
