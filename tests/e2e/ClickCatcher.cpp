// A stand-in desktop for the end-to-end tests: a full-screen window that
// reports every mouse press it receives, so a test can tell whether a click
// went through the mug's see-through corners.
#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <cstdio>

namespace {

class Catcher : public QWidget {
protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        const QPoint p = event->globalPosition().toPoint();
        std::printf("press %d %d\n", p.x(), p.y());
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Catcher catcher;
    catcher.setWindowTitle(QStringLiteral("ClickCatcher"));
    catcher.setWindowFlag(Qt::FramelessWindowHint);
    catcher.setGeometry(QGuiApplication::primaryScreen()->geometry());
    QPalette p = catcher.palette();
    p.setColor(QPalette::Window, QColor(58, 110, 165));
    catcher.setPalette(p);
    catcher.setAutoFillBackground(true);
    catcher.show();
    return app.exec();
}
