#pragma once

// The mug's side of help: the platform call that shows a help file at its
// table of contents starts the help program (vintrel-help) and watches it
// from the event loop, never waiting for it. The program lives in a process
// of its own with a ceiling on its memory; it says it is alive several times
// a second, and one that falls silent, crashes or is killed is ended and
// replaced by a message window of the mug's own, so a help file can freeze,
// crash or bloat only that process. It dies with the mug, however the mug
// ends.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "helpviewer/ChmError.h"
#include "helpviewer/UserTime.h"

class QTextBrowser;
class QProcess;
class QTimer;

namespace vintrel {

// Where the help program is: beside the running program (as built), or in
// the package's private folder next to the program's own bin folder.
QString HelpProgram();
// For tests, whose own program lives elsewhere.
void SetHelpProgram(const QString& program);

class HelpProcess : public QObject {
    Q_OBJECT
public:
    explicit HelpProcess(QWidget* owner);
    ~HelpProcess() override;

    // Shows `file`: the running viewer comes to the front if it shows this
    // very file; otherwise a new one starts, which says Absent() when there
    // is no such file.
    void Show(const QString& file);
    // Starts a help program ahead of the first Show, to wait, set up, for
    // the click: the click then costs no process start. Nothing if one
    // runs or waits already.
    void StartAhead();
    // Ends the viewer, if any, without a message.
    void Stop();
    // The program started ahead and still waiting, if any.
    qint64 AheadProcessId() const;

    bool IsRunning() const { return process_ != nullptr; }
    qint64 ProcessId() const;
    // The message that stands in for a viewer that failed, or nullptr.
    QWidget* MessageWindow() const { return message_; }
    QString MessageText() const;
    // What the viewer said of the file once it had read it: ChmError::None
    // for a first page on screen, else the reason in its own message.
    ChmError ViewerStatus() const { return status_; }

Q_SIGNALS:
    // The viewer has shown its first page or its own message.
    void Ready();
    // The viewer is gone and the message window says why.
    void Failed();
    // There is no help file of that name (or no help program to show one).
    void Absent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Phase { Starting, Reading, Page, Idle };

    void Start(const QString& file);
    QProcess* NewProgram(const QStringList& arguments);
    void StopAhead();
    // The program started ahead failed the click before its first word: one
    // started now takes it.
    void StartAfresh();
    void Received();
    void Check();
    void Ended(bool timedOut);
    void ShowMessage(const QString& heading, const QString& text);

    QWidget* owner_;
    QProcess* process_ = nullptr;
    // Started ahead, set up and waiting for the click ("open").
    QProcess* ahead_ = nullptr;
    QTimer* watchdog_ = nullptr;
    QElapsedTimer lastSign_;
    // Since the watchdog last looked: a long gap means the mug itself did
    // not run (stopped with its terminal's Ctrl-Z, or starved).
    QElapsedTimer lastCheck_;
    qint64 processorAtSign_ = 0;
    bool signed_ = false;
    // The program running was started ahead and took the click.
    bool fromAhead_ = false;
    bool opened_ = false;
    bool ready_ = false;
    Phase phase_ = Phase::Starting;
    QString page_;
    ChmError status_ = ChmError::None;
    QString fileKey_;
    QString file_;
    QString fileName_;
    QByteArray pending_;
    QPointer<QWidget> message_;
    QTextBrowser* messageText_ = nullptr;
    // The last click on "Help": a message that comes later, when the user
    // has gone on typing, does not take the keyboard.
    UserRequest asked_;
};

// The help process of `owner` (or of no owner), if one was made.
HelpProcess* HelpProcessOf(QWidget* owner);

// The platform call: one help process per owner, made on first use.
// `file` is resolved against the current folder.
HelpProcess* HtmlHelpDisplayToc(QWidget* owner, const QString& file);

// A help program for `owner` started ahead of its first "Help".
HelpProcess* HtmlHelpStartAhead(QWidget* owner);

}  // namespace vintrel
