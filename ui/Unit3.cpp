#include "ui/Unit3.h"

#include <QFile>
#include <QFont>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/Fonts.h"
#include "platform/WindowManagerMove.h"
#include "ui/WindowHelpers.h"

namespace {

QString HelpText()
{
    QFile file(QStringLiteral(":/help.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("Help window: help text missing from the program");
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

}  // namespace

TForm3::TForm3(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Vintrel Help"));
    // Only the mug ends the program; closing this window just hides it.
    setAttribute(Qt::WA_QuitOnClose, false);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(vintrel::LayoutFont(QStringLiteral("Arial"), TextPixelSize));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setPlainText(HelpText());
    Memo1->moveCursor(QTextCursor::Start);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);

    // Escape closes it, as it does any secondary window; closing only hides it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // Until a window manager reports its frame, the outer size is the client size.
    resize(OuterSize);
}

void TForm3::Show()
{
    vintrel::ShowAsAskedFor(this);
}

void TForm3::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (placed) return;  // later showings keep where the user put it
    placed = true;
    FitOuterSize();
    vintrel::CentreOnScreen(this);
    // Some window managers report the frame only after they have drawn it.
    QTimer::singleShot(150, this, [this] {
        if (FitOuterSize()) vintrel::CentreOnScreen(this);
    });
}

// Makes the frame, not the client area, 696 x 480; true if it changed the size.
bool TForm3::FitOuterSize()
{
    const QMargins margins = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize client = OuterSize.shrunkBy(margins);
    if (margins.isNull() || size() == client) return false;
    resize(client);
    return true;
}
