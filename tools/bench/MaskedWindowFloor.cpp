// The floor Vintrel's start-up is measured against: the least a Qt program
// can do to show the mug, a borderless 351 x 480 window masked to the
// picture's non-white pixels, at the place Vintrel opens on a first run.
#include <QApplication>
#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace {

class MaskedWindow : public QWidget {
public:
    MaskedWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), picture_(QStringLiteral(":/mug.png"))
    {
        setFixedSize(351, 480);
        const QImage rgb = picture_.convertToFormat(QImage::Format_RGB32);
        setMask(QRegion(QBitmap::fromImage(rgb.createMaskFromColor(qRgb(255, 255, 255), Qt::MaskInColor))));
        move(100, 100);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, picture_); }

private:
    QImage picture_;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    MaskedWindow window;
    window.show();
    return app.exec();
}
