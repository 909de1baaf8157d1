// Writes a picture's pixels, decoded, as rows of 32-bit 0xffRRGGBB values in
// the machine's byte order: what QImage::Format_RGB32 holds in memory. The
// build compiles the mug in this form so the program need not decode it.
//   raw_picture <picture> <output>
#include <QFile>
#include <QImage>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: raw_picture <picture> <output>\n");
        return 2;
    }
    const QImage picture = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    if (picture.isNull()) {
        std::fprintf(stderr, "raw_picture: cannot read %s\n", argv[1]);
        return 1;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "raw_picture: cannot write %s\n", argv[2]);
        return 1;
    }
    const qsizetype rowBytes = qsizetype(picture.width()) * 4;
    for (int y = 0; y < picture.height(); ++y)
        if (out.write(reinterpret_cast<const char*>(picture.constScanLine(y)), rowBytes) != rowBytes) return 1;
    return out.flush() ? 0 : 1;
}
