// The floor Vintrel's start-up is measured against: the least a Qt program
// can do to show the mug, a borderless 351 x 480 window masked to the
// picture's non-white pixels, at the place Vintrel opens on a first run.
// Built a second time with WITH_ONE_LABEL, it also shows one bold label: the
// price of drawing any text at all (font configuration, font database).
#include <QApplication>
#include <QBitmap>
#include <QImage>
#include <QLabel>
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
#ifdef WITH_ONE_LABEL
        auto* label = new QLabel(QStringLiteral("Male"), this);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(13);
        font.setBold(true);
        label->setFont(font);
        label->move(65, 88);
        label->adjustSize();
#endif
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
