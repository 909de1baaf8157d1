#include "helpviewer/DocumentBounds.h"

#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <cstdint>

namespace vintrel {

namespace {

class Walk {
public:
    Walk(const QTextDocument& document, const HtmlPageLimits& limits) : document_(document), limits_(limits) {}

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
            std::size_t pictures = 0;
            for (auto part = block.begin(); !part.atEnd(); ++part) {
                const QTextFragment fragment = part.fragment();
                if (!fragment.charFormat().isImageFormat()) continue;
                // One use of a picture is one object character.
                pictures += std::size_t(fragment.length());
                if (pictures > limits_.MaxBlockPictures) return HtmlPageVerdict::TooLarge;
                drawn_ += DrawnPixels(fragment.charFormat().toImageFormat()) * std::uint64_t(fragment.length());
                if (drawn_ > limits_.MaxDrawnPicturePixels) return HtmlPageVerdict::TooLarge;
            }
        }
        return HtmlPageVerdict::Fine;
    }

private:
    // The size Qt draws a picture at: as the page asks, the other side in
    // the picture's own proportion, or the picture's own size.
    std::uint64_t DrawnPixels(const QTextImageFormat& format) const
    {
        const QImage image = document_.resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
        const double side = limits_.MaxPictureSide;
        double width = format.width() > 0 ? std::min(format.width(), side) : 0;
        double height = format.height() > 0 ? std::min(format.height(), side) : 0;
        if (!image.isNull()) {
            if (width <= 0 && height <= 0) {
                width = image.width();
                height = image.height();
            } else if (width <= 0) {
                width = height * image.width() / image.height();
            } else if (height <= 0) {
                height = width * image.height() / image.width();
            }
        }
        return std::uint64_t(std::max(width, 0.0)) * std::uint64_t(std::max(height, 0.0));
    }

    const QTextDocument& document_;
    const HtmlPageLimits& limits_;
    std::uint64_t drawn_ = 0;
    std::size_t blocks_ = 0;
    std::size_t work_ = 0;
};

}  // namespace

HtmlPageVerdict CheckDocument(const QTextDocument& document, const HtmlPageLimits& limits)
{
    Walk walk(document, limits);
    return walk.Frame(document.rootFrame(), 0, 0);
}

}  // namespace vintrel
