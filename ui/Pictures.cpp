#include "ui/Pictures.h"

#include <QFile>
#include <QImageReader>
#include <utility>

#include "platform/JpegDecoder.h"

namespace vintrel {

namespace {

DecodedPictures* innermost = nullptr;

// In the pixel format a pixmap keeps on this kind of screen, so that making
// the pixmap is a copy, not a conversion.
QImage ReadyForScreen(QImage image)
{
    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    return std::move(image).convertToFormat(format);
}

QImage DecodeResource(const QString& resource)
{
    if (resource.endsWith(QLatin1String(".jpg"))) {
        QFile file(resource);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return ReadyForScreen(DecodeJpeg(file.readAll()));
    }
    // The format named and no guessing: otherwise Qt loads every image format
    // plugin to ask whether it reads PNG.
    QImageReader reader(resource, "png");
    reader.setAutoDetectImageFormat(false);
    return ReadyForScreen(reader.read());
}

QImage Picture(const QString& resource)
{
    if (innermost) {
        QImage decoded = innermost->Find(resource);
        if (!decoded.isNull()) return decoded;
    }
    return DecodeResource(resource);
}

}  // namespace

QString ProgramIconResource(int size)
{
    return QStringLiteral(":/icons/vintrel-%1.png").arg(size);
}

QString WarningPhotographResource(bool dense)
{
    return dense ? QStringLiteral(":/warning@2x.jpg") : QStringLiteral(":/warning.jpg");
}

QPixmap ProgramIcon(int size)
{
    return QPixmap::fromImage(Picture(ProgramIconResource(size)));
}

QPixmap WarningPhotograph(bool dense)
{
    const QImage image = Picture(WarningPhotographResource(dense));
    if (image.isNull()) {
        qWarning("Warning window: photograph missing from the program");
        return {};
    }
    QPixmap photo = QPixmap::fromImage(image);
    photo.setDevicePixelRatio(dense ? 2 : 1);
    return photo;
}

DecodedPictures::DecodedPictures() : outer_(innermost)
{
    innermost = this;
}

DecodedPictures::~DecodedPictures()
{
    if (innermost == this) innermost = outer_;
}

void DecodedPictures::Decode(const QString& resource)
{
    pictures_[resource] = DecodeResource(resource);
}

QImage DecodedPictures::Find(const QString& resource) const
{
    const auto found = pictures_.find(resource);
    return found == pictures_.end() ? QImage() : found->second;
}

}  // namespace vintrel
