#include <QImage>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <ostream>
#include <random>
#include <vector>

#include "platform/JpegDecoder.h"
#include "tests/RowName.h"

namespace {

// Pictures of known content, made with libjpeg's own compressor.
QByteArray Encode(const QImage& source, bool gray, bool progressive, int quality = 95)
{
    const QImage img = source.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(img.width());
    cinfo.image_height = static_cast<JDIMENSION>(img.height());
    cinfo.input_components = gray ? 1 : 3;
    cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Full-resolution chroma, so tile edges stay sharp and comparable.
    cinfo.comp_info[0].h_samp_factor = 1;
    cinfo.comp_info[0].v_samp_factor = 1;
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* row = const_cast<JSAMPROW>(img.constScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray out(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return out;
}

// Flat 16 x 16 tiles of distinct colours: a JPEG keeps them nearly exact.
QImage Tiles(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int tx = x / 16, ty = y / 16;
            img.setPixelColor(x, y, QColor((tx * 70) % 256, (ty * 90) % 256, ((tx + ty) * 50) % 256));
        }
    return img;
}

int MaxChannelError(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            worst = std::max(
                {worst, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())});
        }
    return worst;
}

// Collects qWarning lines so a test can see what the user would see on stderr.
class WarningLog {
public:
    WarningLog()
    {
        previous = qInstallMessageHandler(&WarningLog::Handle);
        current = this;
    }
    ~WarningLog()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    QStringList lines;

private:
    static void Handle(QtMsgType type, const QMessageLogContext&, const QString& msg)
    {
        if (current && type == QtWarningMsg) current->lines << msg;
    }
    static inline WarningLog* current = nullptr;
    QtMessageHandler previous;
};

// Overwrites the frame size in the first SOFn marker.
QByteArray WithDeclaredSize(QByteArray jpeg, int width, int height)
{
    for (qsizetype i = 2; i + 9 < jpeg.size();) {
        const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
        const int length = (static_cast<unsigned char>(jpeg[i + 2]) << 8) | static_cast<unsigned char>(jpeg[i + 3]);
        if (marker >= 0xC0 && marker <= 0xC2) {
            jpeg[i + 5] = static_cast<char>(height >> 8);
            jpeg[i + 6] = static_cast<char>(height & 0xFF);
            jpeg[i + 7] = static_cast<char>(width >> 8);
            jpeg[i + 8] = static_cast<char>(width & 0xFF);
            return jpeg;
        }
        i += 2 + length;
    }
    ADD_FAILURE() << "no frame header found";
    return jpeg;
}

struct ValidCase {
    const char* name;
    int width;
    int height;
    bool gray;
    bool progressive;
    friend void PrintTo(const ValidCase& c, std::ostream* os) { *os << c.name; }
};

class DecodeValid : public ::testing::TestWithParam<ValidCase> {};

TEST_P(DecodeValid, GivesThePictureThatWasEncoded)
{
    const ValidCase& c = GetParam();
    QImage source = Tiles(c.width, c.height);
    if (c.gray) source = source.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB888);
    WarningLog log;
    QString error = QStringLiteral("stale");
    const QImage decoded = vintrel::DecodeJpeg(Encode(source, c.gray, c.progressive), &error);
    ASSERT_FALSE(decoded.isNull()) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_EQ(decoded.size(), source.size());
    EXPECT_LE(MaxChannelError(decoded, source), 12);
}

INSTANTIATE_TEST_SUITE_P(Jpeg, DecodeValid,
                         ::testing::Values(ValidCase{"Colour", 483, 159, false, false},
                                           ValidCase{"OddSize", 37, 5, false, false},
                                           ValidCase{"OnePixel", 1, 1, false, false},
                                           ValidCase{"Gray", 64, 48, true, false},
                                           ValidCase{"Progressive", 200, 120, false, true}),
                         vintrel::test::RowName());

struct DamagedCase {
    const char* name;
    QByteArray (*make)(const QByteArray& valid);
    const char* reason = "";  // part of the expected error text
    friend void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }
};

class DecodeDamaged : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DecodeDamaged, GivesNoPictureAndOneWarningLine)
{
    const QByteArray valid = Encode(Tiles(160, 96), false, false);
    const QByteArray damaged = GetParam().make(valid);
    WarningLog log;
    QString error;
    const QImage decoded = vintrel::DecodeJpeg(damaged, &error);
    EXPECT_TRUE(decoded.isNull());
    EXPECT_FALSE(error.isEmpty());
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_FALSE(log.lines[0].contains(QLatin1Char('\n')));
    EXPECT_TRUE(log.lines[0].contains(error)) << log.lines[0].toStdString();
    EXPECT_TRUE(error.contains(QString::fromLatin1(GetParam().reason))) << error.toStdString();
}

QByteArray Garbage(qsizetype size, unsigned seed)
{
    std::mt19937 rng(seed);
    QByteArray out(size, '\0');
    for (auto& b : out) b = static_cast<char>(rng());
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Jpeg, DecodeDamaged,
    ::testing::Values(
        DamagedCase{"Empty", [](const QByteArray&) { return QByteArray(); }, "Empty input"},
        DamagedCase{"Garbage", [](const QByteArray&) { return Garbage(4096, 7); }},
        DamagedCase{"StartMarkerThenGarbage",
                    [](const QByteArray&) { return QByteArray("\xFF\xD8", 2) + Garbage(4096, 11); }},
        DamagedCase{"OnlyStartMarker", [](const QByteArray&) { return QByteArray("\xFF\xD8", 2); }},
        DamagedCase{"TruncatedInHeader", [](const QByteArray& v) { return v.left(100); }},
        DamagedCase{"TruncatedHalfway", [](const QByteArray& v) { return v.left(v.size() / 2); }},
        DamagedCase{"MissingEndMarker", [](const QByteArray& v) { return v.left(v.size() - 2); }},
        DamagedCase{"ScanCutByGarbage",
                    [](const QByteArray& v) { return v.left(v.size() / 2) + Garbage(v.size() / 2, 3); }},
        DamagedCase{"DeclaresHugeSize", [](const QByteArray& v) { return WithDeclaredSize(v, 65500, 65500); },
                    "too large"},
        DamagedCase{"DeclaresTooWide", [](const QByteArray& v) { return WithDeclaredSize(v, 16385, 8); }, "too large"},
        DamagedCase{"DeclaresTooManyPixels", [](const QByteArray& v) { return WithDeclaredSize(v, 5000, 5000); },
                    "too large"},
        DamagedCase{"DeclaresMoreThanItHolds", [](const QByteArray& v) { return WithDeclaredSize(v, 2000, 2000); }}),
    vintrel::test::RowName());

TEST(JpegLimits, AcceptsTheLargestAllowedSide)
{
    const QImage decoded = vintrel::DecodeJpeg(Encode(Tiles(vintrel::JpegMaxSide, 8), false, false));
    EXPECT_EQ(decoded.size(), QSize(vintrel::JpegMaxSide, 8));
}

}  // namespace
