#include "platform/JpegDecoder.h"

#include <QtGlobal>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace vintrel {
namespace {

// libjpeg's own error_exit prints and calls exit(). Ours records the message
// and jumps back into DecodeInto, which then destroys the decompressor.
struct ErrorManager {
    jpeg_error_mgr pub;  // first member: libjpeg hands us a pointer to it
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void FailDecoding(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings (level -1) are how libjpeg reports corrupt or missing data, which
// it would otherwise paper over with grey. A damaged picture is refused.
void EmitMessage(j_common_ptr cinfo, int msgLevel)
{
    if (msgLevel < 0) FailDecoding(cinfo);
}

#ifdef JCS_EXTENSIONS
// libjpeg-turbo writes straight into the layout of QImage::Format_RGB32
// (0xffRRGGBB in the machine's byte order), so the picture needs no
// conversion before it is drawn.
constexpr J_COLOR_SPACE OutputSpace = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
constexpr int OutputComponents = 4;
constexpr QImage::Format OutputFormat = QImage::Format_RGB32;
#else
constexpr J_COLOR_SPACE OutputSpace = JCS_RGB;
constexpr int OutputComponents = 3;
constexpr QImage::Format OutputFormat = QImage::Format_RGB888;
#endif

// Everything between setjmp and longjmp is plain C data: no object with a
// destructor lives in this frame, so the jump skips nothing that must run.
bool DecodeInto(const unsigned char* bytes, unsigned long size, QImage* out, char* message)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = FailDecoding;
    err.pub.emit_message = EmitMessage;
    err.message[0] = '\0';

    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", err.message);
        return false;
    }

    jpeg_create_decompress(&cinfo);
    // Only whole-image buffers (progressive pictures) count against this.
    cinfo.mem->max_memory_to_use = JpegMaxPixels * 4 * 2;
    jpeg_mem_src(&cinfo, bytes, size);
    jpeg_read_header(&cinfo, TRUE);

    const qint64 width = cinfo.image_width;
    const qint64 height = cinfo.image_height;
    if (width > JpegMaxSide || height > JpegMaxSide || width * height > JpegMaxPixels) {
        jpeg_destroy_decompress(&cinfo);
        std::snprintf(message, JMSG_LENGTH_MAX, "picture too large (%lld x %lld)", static_cast<long long>(width),
                      static_cast<long long>(height));
        return false;
    }

    cinfo.out_color_space = OutputSpace;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != OutputComponents) {
        jpeg_destroy_decompress(&cinfo);
        std::snprintf(message, JMSG_LENGTH_MAX, "unexpected %d colour components", cinfo.output_components);
        return false;
    }

    *out = QImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), OutputFormat);
    if (out->isNull()) {
        jpeg_destroy_decompress(&cinfo);
        std::snprintf(message, JMSG_LENGTH_MAX, "out of memory for %u x %u pixels", cinfo.output_width,
                      cinfo.output_height);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out->scanLine(static_cast<int>(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

QImage DecodeJpeg(QByteArrayView data, QString* error)
{
    QImage image;
    char message[JMSG_LENGTH_MAX] = {};
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    // jpeg_mem_src counts in unsigned long; a larger buffer cannot be a
    // picture we would accept anyway.
    const bool tooBig = static_cast<unsigned long long>(data.size()) > static_cast<unsigned long long>(~0UL);
    if (tooBig) {
        std::snprintf(message, sizeof message, "input too large");
    } else if (DecodeInto(bytes, static_cast<unsigned long>(data.size()), &image, message)) {
        if (error) error->clear();
        return image;
    }
    const QString reason = QString::fromLocal8Bit(message);
    qWarning("JPEG: cannot decode picture: %s", qUtf8Printable(reason));
    if (error) *error = reason;
    return {};
}

}  // namespace vintrel
