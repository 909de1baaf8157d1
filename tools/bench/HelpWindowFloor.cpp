// The floor for the help benchmark: a plain borderless 351 x 480 window with
// a "Help" label where the mug has its link; a click on it starts this same
// program again as a minimal Qt program that shows a bare 820 x 600 window,
// as the least a help viewer in a process of its own could do.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QWidget>
#include <algorithm>
#include <cstring>

#include "assets/MugLayout.h"

namespace {

class HelpLink : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        if (process_.state() == QProcess::NotRunning)
            process_.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--window")});
    }

private:
    QProcess process_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--window") == 0) {
        int qtArgc = 1;
        QApplication app(qtArgc, argv);
        QWidget window;
        window.setWindowTitle(QStringLiteral("Vintrel Help"));
        window.resize(820, 600);
        window.show();
        return app.exec();
    }
    QApplication app(argc, argv);
    QWidget mug(nullptr, Qt::FramelessWindowHint);
    mug.setWindowTitle(QStringLiteral("Vintrel"));
    mug.setFixedSize(vintrel::assets::MugWidth, vintrel::assets::MugHeight);
    const auto& controls = vintrel::assets::MugControls;
    const auto help = std::find_if(controls.begin(), controls.end(),
                                   [](const auto& c) { return QLatin1String(c.name) == QLatin1String("HelpLab"); });
    auto* link = new HelpLink(QStringLiteral("Help"), &mug);
    link->setGeometry(help->left, help->top, help->width, help->height);
    mug.move(100, 100);
    mug.show();
    return app.exec();
}
