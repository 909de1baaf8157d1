#include "ui/Unit4.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include "platform/Fonts.h"
#include "platform/KeyForwarding.h"
#include "platform/WindowManagerMove.h"
#include "platform/WindowSystem.h"
#include "ui/Pictures.h"
#include "ui/WindowHelpers.h"

namespace {

constexpr QSize ClientSize{460, 159};

// The round light laid over the patrol car's headlamp.
class LampShape : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Hard-edged, as the classic shape control draws it: the rim is white.
        QPainter p(this);
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(QColor(240, 251, 255));
        p.drawEllipse(rect().adjusted(0, 0, -1, -1));
    }
};

}  // namespace

TForm4::TForm4(vintrel::DrinkerProfile& profile, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      profile(profile)
{
    setWindowTitle(QStringLiteral("The policeman wants to talk to you..."));
    setFixedSize(ClientSize);
    // A secondary window: closing it, or having it open, never decides when
    // the program ends.
    setAttribute(Qt::WA_QuitOnClose, false);
    // It opens while the user is typing in the mug's boxes; the keys that
    // follow belong to the box, so the window must not take the focus. Some
    // window managers give every new window the focus unless it refuses
    // input outright, and on Wayland the compositor alone decides: keys that
    // reach it anyway go on to the box.
    setAttribute(Qt::WA_ShowWithoutActivating);
    winId();
    vintrel::DeclineFocusOffers(windowHandle());
    new vintrel::ForwardKeysElsewhere(this);
    setFont(vintrel::LayoutFont(QStringLiteral("MS Shell Dlg 2"), 11));

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(0, 0, ClientSize.width(), ClientSize.height());
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The photograph drawn at twice the size on a screen of high density;
    // only that one is decoded there.
    Image1->setPixmap(vintrel::WarningPhotograph(Image1->devicePixelRatioF() >= vintrel::DoubleSizeFromScale));

    Label1 = new QLabel(QStringLiteral("0.080"), this);
    Label1->setObjectName("Label1");
    Label1->setFont(vintrel::LayoutFont(QStringLiteral("Arial"), 19, true));
    vintrel::SetColour(Label1, vintrel::Red);
    Label1->move(5, 5);
    Label1->adjustSize();

    Shape1 = new LampShape(this);
    Shape1->setObjectName("Shape1");
    Shape1->setGeometry(323, 114, 13, 13);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TForm4::Timer1Timer);
}

void TForm4::ApplyWarningRules(const vintrel::EstimateResult& result)
{
    if (!result.OverLimit && isVisible()) {
        ShowResult(result);
        close();
        Timer1->stop();
    } else if (result.OverLimit && !profile.WarningShown && !profile.FirstPaintPending) {
        ShowResult(result);
        profile.WarningShown = true;
        vintrel::CentreOnScreen(this);
        show();
        Timer1->start();
    }
}

void TForm4::Timer1Timer()
{
    if (!isVisible()) return;
    const bool visible = Label1->isHidden();
    Label1->setVisible(visible);
    Shape1->setVisible(visible);
}

void TForm4::FormClose()
{
    Timer1->stop();
}

void TForm4::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

// However the program hides the window, nothing may keep ticking for it. A
// minimised window still counts as showing, so the window system's own hiding
// is left alone.
void TForm4::hideEvent(QHideEvent* event)
{
    if (!event->spontaneous()) Timer1->stop();
    QWidget::hideEvent(event);
}

void TForm4::ShowResult(const vintrel::EstimateResult& result)
{
    Label1->setText(QString::fromStdString(result.Text));
    vintrel::SetColour(Label1, vintrel::ToQColor(result.ResultColour));
    Label1->adjustSize();
}
