#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

namespace vintrel {

// Larger pictures are refused before any pixel memory is set aside: a broken
// or hostile header may declare up to 65500 x 65500 pixels.
inline constexpr int JpegMaxSide = 16384;
inline constexpr qint64 JpegMaxPixels = qint64{1} << 24;

// Decodes a whole JPEG held in memory into an RGB32 image (RGB888 with a
// libjpeg that lacks libjpeg-turbo's extra colour spaces). A damaged,
// truncated, unsupported or oversized picture gives a null image and one
// warning line; libjpeg never gets to end the process. When `error` is given
// it receives the reason (empty on success).
QImage DecodeJpeg(QByteArrayView data, QString* error = nullptr);

}  // namespace vintrel
