#include "helpviewer/HelpReader.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QStringConverter>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>
#include <span>

#include "helpviewer/ChmContainer.h"
#include "helpviewer/ChmPath.h"
#include "helpviewer/ChmText.h"
#include "text/Text.h"

namespace vintrel {

namespace {

constexpr std::uint64_t MaxSystemBytes = std::uint64_t{1} << 20;
constexpr std::size_t MaxJpegScans = 64;

std::string Suffix(std::string_view name)
{
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    std::string s;
    for (const char c : name.substr(dot + 1)) s += AsciiLower(c);
    return s;
}

bool IsPictureSuffix(std::string_view s)
{
    return s == "png" || s == "gif" || s == "jpg" || s == "jpeg" || s == "bmp";
}

// A page's own encoding where it names one Qt knows, else UTF-8 or
// Windows-1252.
std::string DecodePage(const std::vector<std::uint8_t>& raw)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(raw.data()), static_cast<qsizetype>(raw.size()));
    const auto encoding = QStringConverter::encodingForHtml(bytes);
    if (encoding && *encoding != QStringConverter::Utf8 && *encoding != QStringConverter::Latin1 &&
        *encoding != QStringConverter::System) {
        QStringDecoder decoder(*encoding);
        const QByteArray utf8 = QString(decoder(bytes)).toUtf8();
        return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    }
    return ChmTextToUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

const char* RasterFormat(const std::vector<std::uint8_t>& raw)
{
    auto starts = [&raw](std::string_view magic) {
        return raw.size() >= magic.size() && std::memcmp(raw.data(), magic.data(), magic.size()) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n")) return "png";
    if (starts("GIF87a") || starts("GIF89a")) return "gif";
    if (starts("\xFF\xD8\xFF")) {
        // Each scan of a progressive JPEG is decoded over the whole picture:
        // thousands of them take seconds. Real pictures have a dozen or so.
        std::size_t scans = 0;
        for (std::size_t i = 0; i + 1 < raw.size(); ++i)
            if (raw[i] == 0xFF && raw[i + 1] == 0xDA && ++scans > MaxJpegScans) return nullptr;
        return "jpeg";
    }
    if (starts("BM")) return "bmp";
    return nullptr;
}

class WholeRead {
public:
    WholeRead(const ChmContainer& chm, const HelpBounds& limits, const ReadClocks& clocks)
        : chm_(chm), limits_(limits), clocks_(clocks), workStart_(clocks.Work()), wallStart_(clocks.Wall())
    {}

    // Reads one object within what is left of the bytes the whole file may
    // keep; None, NotFound, TooLarge for this object alone (a file larger
    // than that shows its first objects), or an error that ends the read.
    ChmError Read(const std::string& name, std::uint64_t maxBytes, std::vector<std::uint8_t>& bytes,
                  ChmContainer::Part part = ChmContainer::Part::Whole)
    {
        if (const ChmError late = OutOfTime(); late != ChmError::None) return late;
        const ChmError error = chm_.Read(name, std::min(maxBytes, limits_.MaxTotalBytes - total_), bytes, part);
        total_ += bytes.size();
        Done();
        if (const ChmError late = OutOfTime(); late != ChmError::None) return late;
        return error;
    }

    // What was read of an object and is not kept (a picture's bytes, once
    // decoded; a page refused) is given back to the whole file's bytes, and
    // what is kept of it (its text) taken instead: false if that is more.
    bool Keep(std::uint64_t read, std::uint64_t kept)
    {
        total_ -= std::min(read, total_);
        if (kept > limits_.MaxTotalBytes - total_) return false;
        total_ += kept;
        return true;
    }

    // A picture decoded once, within the pixel bounds; nothing if it cannot be.
    std::optional<HelpObject> Picture(const std::string& name, const std::vector<std::uint8_t>& raw)
    {
        QByteArray bytes =
            QByteArray::fromRawData(reinterpret_cast<const char*>(raw.data()), static_cast<qsizetype>(raw.size()));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // Only the raster formats help pages use, told by their first bytes:
        // a decoder guessed from the content (SVG under a .png name) could
        // take seconds to draw.
        const char* format = RasterFormat(raw);
        if (!format) return std::nullopt;
        QImageReader reader(&buffer, format);
        reader.setAutoDetectImageFormat(false);
        const QSize size = reader.size();
        HelpObject object;
        object.Name = name;
        const std::uint64_t pixels = size.isValid() ? std::uint64_t(size.width()) * std::uint64_t(size.height()) : 0;
        if (pixels == 0 || pixels > limits_.MaxPicturePixels || pixels > limits_.MaxTotalPixels - pixels_) {
            object.Type = HelpObject::Kind::Refused;
            return object;
        }
        QImage image;
        if (!reader.read(&image) || image.isNull()) return std::nullopt;
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const std::uint64_t got = std::uint64_t(image.width()) * std::uint64_t(image.height());
        if (got == 0 || got > limits_.MaxPicturePixels || got > limits_.MaxTotalPixels - pixels_) {
            object.Type = HelpObject::Kind::Refused;
            return object;
        }
        Done();
        pixels_ += got;
        object.Type = HelpObject::Kind::Picture;
        object.Width = static_cast<std::uint32_t>(image.width());
        object.Height = static_cast<std::uint32_t>(image.height());
        object.Pixels.reserve(got * 4);
        for (int y = 0; y < image.height(); ++y)
            object.Pixels.append(reinterpret_cast<const char*>(image.constScanLine(y)),
                                 static_cast<std::size_t>(image.width()) * 4);
        return object;
    }

private:
    void Done() const
    {
        if (clocks_.Parts) clocks_.Parts->fetch_add(1, std::memory_order_relaxed);
    }

    // More work than a help file needs is the file's doing; the clock alone
    // running out, with little work done, is the disk's.
    ChmError OutOfTime() const
    {
        if (clocks_.Work() - workStart_ > limits_.MaxReadTime) return ChmError::TimedOut;
        if (clocks_.Wall() - wallStart_ > limits_.MaxReadWallTime) return ChmError::NoAnswer;
        return ChmError::None;
    }

    const ChmContainer& chm_;
    const HelpBounds& limits_;
    const ReadClocks& clocks_;
    std::chrono::nanoseconds workStart_;
    std::chrono::steady_clock::time_point wallStart_;
    std::uint64_t total_ = 0;
    std::uint64_t pixels_ = 0;
};

bool IsFatal(ChmError error)
{
    return error != ChmError::None && error != ChmError::NotFound && error != ChmError::TooLarge;
}

}  // namespace

std::chrono::nanoseconds ThreadProcessorTime()
{
    timespec used{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used) != 0) return std::chrono::nanoseconds(0);
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

ReadVerdict JudgeRead(const ReadProgress& progress, const HelpBounds& limits)
{
    // The reader stops itself between the file's parts; past its bound by a
    // fifth, or long at work on one part, it is turning inside that part, in
    // a loop the file made.
    if (progress.Worked > limits.MaxReadTime + limits.MaxReadTime / 5 || progress.SincePart > limits.MaxPartWork)
        return ReadVerdict::Runaway;
    if (progress.Elapsed > limits.MaxReadWallTime) return ReadVerdict::GiveUp;
    const auto waited = std::min(progress.Elapsed - progress.Worked - progress.Queued, progress.Blocked);
    if (waited > limits.MaxReadWait) return ReadVerdict::NoAnswer;
    return ReadVerdict::Going;
}

HelpBundle ReadHelpFile(const std::filesystem::path& file, const HelpBounds& limits, const ReadClocks& clocks)
{
    HelpBundle bundle;
    ChmContainer chm;
    bundle.Status = chm.Open(file, limits.MaxFileBytes);
    if (bundle.Status != ChmError::None) return bundle;
    WholeRead read(chm, limits, clocks);
    auto fail = [&bundle](ChmError error) {
        bundle = HelpBundle{};
        bundle.Status = error;
        return bundle;
    };

    // What lies beyond a bound of ours is left out, as the contents past
    // their bound are: a file larger than the bounds is no damaged file.
    std::vector<std::uint8_t> system;
    const ChmError systemError = read.Read("/#SYSTEM", MaxSystemBytes, system, ChmContainer::Part::Start);
    if (IsFatal(systemError)) return fail(systemError);
    const ChmSystemInfo info = ParseChmSystem(system);

    std::vector<std::string> names;
    if (!chm.ListObjects(limits.MaxObjects, names)) bundle.ObjectsTruncated = true;

    std::string contents;
    if (!info.ContentsFile.empty()) {
        if (auto resolved = ResolveChmPath("/", info.ContentsFile)) contents = *resolved;
    }
    std::vector<std::uint8_t> sitemap;
    const auto readContents = [&] {
        if (contents.empty()) return ChmError::NotFound;
        const ChmError error = read.Read(contents, limits.MaxObjectBytes, sitemap, ChmContainer::Part::Start);
        if (error == ChmError::None && sitemap.size() == std::min(limits.MaxObjectBytes, limits.MaxTotalBytes))
            bundle.ContentsTruncated = true;
        return error;
    };
    ChmError sitemapError = readContents();
    if (sitemapError == ChmError::NotFound) {
        contents.clear();
        for (const std::string& name : names) {
            if (name.size() > 4 && EqualsNoCase(std::string_view(name).substr(name.size() - 4), ".hhc")) {
                contents = name;
                break;
            }
        }
        sitemapError = readContents();
    }
    if (IsFatal(sitemapError)) return fail(sitemapError);
    // Every help compiler writes "#SYSTEM"; a directory that holds neither
    // it nor a table of contents is broken.
    if (sitemapError == ChmError::NotFound && systemError == ChmError::NotFound) return fail(ChmError::Damaged);
    if (sitemapError == ChmError::None) {
        bool cut = false;
        bundle.Contents = ParseSitemap(std::string_view(reinterpret_cast<const char*>(sitemap.data()), sitemap.size()),
                                       contents, limits.Contents, &cut);
        bundle.ContentsTruncated = bundle.ContentsTruncated || cut;
    }
    bundle.Title = std::string(Trim(info.Title));
    if (!info.DefaultTopic.empty()) {
        if (auto resolved = ResolveChmPath("/", PercentDecode(info.DefaultTopic))) bundle.DefaultTopic = *resolved;
    }
    if (bundle.DefaultTopic.empty()) bundle.DefaultTopic = FirstTopic(bundle.Contents);

    std::vector<std::uint8_t> bytes;
    for (const std::string& name : names) {
        const std::string suffix = Suffix(name);
        const bool page = suffix == "htm" || suffix == "html" || suffix == "xhtml";
        const bool text = suffix == "txt";
        const bool style = suffix == "css";
        const bool picture = IsPictureSuffix(suffix);
        if (!page && !text && !style && !picture) continue;
        const ChmError error = read.Read(name, limits.MaxObjectBytes, bytes);
        if (IsFatal(error)) return fail(error);
        HelpObject object;
        object.Name = name;
        if (error == ChmError::TooLarge) {
            object.Type = HelpObject::Kind::Refused;
        } else if (error != ChmError::None) {
            continue;
        } else if (picture) {
            // Its pixels have bounds of their own.
            read.Keep(bytes.size(), 0);
            auto decoded = read.Picture(name, bytes);
            if (!decoded) continue;
            object = std::move(*decoded);
        } else {
            object.Text = DecodePage(bytes);
            object.Type = object.Text.size() > limits.Page.MaxBytes ? HelpObject::Kind::Refused
                          : page                                    ? HelpObject::Kind::Page
                          : text                                    ? HelpObject::Kind::Text
                                                                    : HelpObject::Kind::StyleSheet;
            if (!read.Keep(bytes.size(), object.Type == HelpObject::Kind::Refused ? 0 : object.Text.size()))
                object.Type = HelpObject::Kind::Refused;
            if (object.Type == HelpObject::Kind::Refused) object.Text.clear();
        }
        bundle.Objects.push_back(std::move(object));
    }
    return bundle;
}

}  // namespace vintrel
