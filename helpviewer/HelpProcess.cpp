#include "helpviewer/HelpProcess.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "helpviewer/ChmError.h"
#include "helpviewer/HelpBounds.h"
#include "helpviewer/UserTime.h"
#include "platform/WindowManagerMove.h"

namespace vintrel {

namespace {

constexpr auto ProgramName = "vintrel-help";
// A sign of life is one short line; anything longer is not one.
constexpr qsizetype MaxLine = 4096;
// A page's name as a message shows it.
constexpr qsizetype MaxPageName = 200;

QString& ProgramOverride()
{
    static QString program;
    return program;
}

// Who started the help program: a child that finds another parent was
// orphaned before it could ask to die with us.
pid_t& ParentId()
{
    static pid_t parent = 0;
    return parent;
}

// Runs in the forked child before exec: async-signal-safe calls only.
void PrepareChild()
{
    // Everything beyond standard input, output and error closes at exec;
    // QProcess's own start-up pipe still reports a failed exec until then.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        rlimit files{};
        const int top = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536
                            ? static_cast<int>(files.rlim_cur)
                            : 65536;
        for (int fd = 3; fd < top; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Held by the kernel, whatever a help file makes the program do.
    const rlimit space{HelpBounds{}.MaxAddressSpace, HelpBounds{}.MaxAddressSpace};
    ::setrlimit(RLIMIT_AS, &space);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != ParentId()) ::_exit(127);
}

// Processor time the process has used, in ms, or -1.
qint64 ProcessorMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = stat.read(1024);
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    static const long ticks = ::sysconf(_SC_CLK_TCK);
    return (fields[11].toLongLong() + fields[12].toLongLong()) * 1000 / (ticks > 0 ? ticks : 100);
}

// The process's state as the kernel gives it (R runnable, S asleep, D in
// the disk, T stopped...), or 0 where it cannot be read.
char State(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = stat.read(1024);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size()) return 0;
    return line.at(close + 2);
}

// Whether the process is stopped (a signal, a debugger): it cannot answer
// until someone lets it go on, and its silence says nothing of the file.
bool Stopped(qint64 pid)
{
    const char state = State(pid);
    return state == 'T' || state == 't';
}

// Whether the process waits for the processor, having had little of it: a
// program still starting on a machine too busy to run it.
bool Starved(qint64 pid, qint64 littleMs)
{
    const qint64 used = ProcessorMs(pid);
    return State(pid) == 'R' && used >= 0 && used < littleMs;
}

// Kills the program and lets go of it. Never waited for: a program caught
// in a hung file system outlives even SIGKILL until the file system
// answers. The object goes once the program is collected, or never, if the
// mug ends first (a QProcess destroyed while its program runs would wait
// for it).
void EndWithoutWaiting(QProcess* process)
{
    process->closeWriteChannel();
    process->kill();
    process->setParent(nullptr);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
    } else {
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    }
}

}  // namespace

QString HelpProgram()
{
    if (!ProgramOverride().isEmpty()) return ProgramOverride();
    const QString name = QString::fromLatin1(ProgramName);
    const QDir dir(QCoreApplication::applicationDirPath());
    const QString beside = dir.filePath(name);
    if (QFileInfo(beside).isExecutable()) return beside;
    // Installed: /usr/bin/vintrel and /usr/libexec/vintrel/vintrel-help.
    return QDir::cleanPath(dir.filePath(QStringLiteral("../libexec/vintrel/") + name));
}

void SetHelpProgram(const QString& program)
{
    ProgramOverride() = program;
}

HelpProcess::HelpProcess(QWidget* owner) : QObject(owner), owner_(owner)
{
    watchdog_ = new QTimer(this);
    watchdog_->setInterval(static_cast<int>(HelpBounds{}.Heartbeat.count() / 2));
    connect(watchdog_, &QTimer::timeout, this, &HelpProcess::Check);
    // The viewer goes with the mug's last window, before anything waits.
    if (qApp)
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
            Stop();
            StopAhead();
        });
}

HelpProcess::~HelpProcess()
{
    Stop();
    StopAhead();
    delete message_.data();
}

qint64 HelpProcess::ProcessId() const
{
    return process_ ? process_->processId() : 0;
}

qint64 HelpProcess::AheadProcessId() const
{
    return ahead_ ? ahead_->processId() : 0;
}

QString HelpProcess::MessageText() const
{
    return messageText_ && message_ ? messageText_->toPlainText() : QString();
}

void HelpProcess::Show(const QString& file)
{
    // The mug never looks at the file itself, not even for its size: on a
    // hung network or FUSE mount one look blocks for minutes. The help
    // program looks, says "absent" if there is nothing, and on "show" says
    // "stale" if the file is no longer the one it shows.
    const QString key = QDir::current().absoluteFilePath(file);
    fileName_ = QFileInfo(file).fileName();
    asked_ = CurrentUserRequest();
    // A help program that is stopped (a signal, a debugger) cannot answer:
    // its silence is not held against the file, but the user asking for
    // help again gets a help program that answers.
    if (process_ && key == fileKey_ && !Stopped(process_->processId())) {
        // With the click it answers: a program busy until after the user
        // went on shows the window without the keyboard.
        process_->write(QStringLiteral("show %1 %2\n").arg(asked_.Time).arg(asked_.FromWindow).toLatin1());
        return;
    }
    Stop();
    fileKey_ = key;
    file_ = file;
    if (message_) message_->hide();
    // As named, resolved in the folder the program shares with us: a folder
    // name that is not UTF-8 would not survive a round trip through text.
    Start(file);
}

QProcess* HelpProcess::NewProgram(const QStringList& arguments)
{
    auto* process = new QProcess(this);
    process->setProgram(HelpProgram());
    process->setArguments(arguments);
    process->setStandardErrorFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The viewer goes where the mug went (X11, Wayland, or none in tests).
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QGuiApplication::platformName());
    // Part of the mug, not a program of the session's own: the session
    // manager neither keeps it nor asks it to save at a logout.
    environment.remove(QStringLiteral("SESSION_MANAGER"));
    // Started ahead, it is told the click's time with the click.
    if (!arguments.isEmpty()) GiveUserTime(environment);
    process->setProcessEnvironment(environment);
    ParentId() = ::getpid();
    process->setChildProcessModifier(PrepareChild);
    return process;
}

void HelpProcess::StartAhead()
{
    if (process_ || ahead_) return;
    ahead_ = NewProgram({});
    // What it says while it waits ("ahead") is of no use: the watch starts
    // with the click.
    connect(ahead_, &QProcess::readyReadStandardOutput, ahead_,
            [process = ahead_] { process->readAllStandardOutput(); });
    // One that ends or cannot start while it waits leaves the click to a
    // program started then, as without it.
    auto gone = [this] {
        if (!ahead_) return;
        QProcess* process = ahead_;
        ahead_ = nullptr;
        process->disconnect(this);
        process->deleteLater();
    };
    connect(ahead_, &QProcess::finished, this, gone);
    connect(ahead_, &QProcess::errorOccurred, this, gone);
    ahead_->start(QIODevice::ReadWrite);
}

void HelpProcess::StopAhead()
{
    if (!ahead_) return;
    QProcess* process = ahead_;
    ahead_ = nullptr;
    process->disconnect();
    EndWithoutWaiting(process);
}

void HelpProcess::Start(const QString& file)
{
    // The program started ahead takes the click if it still waits and can
    // answer; a name it could not be told on one line goes to a new one.
    const QByteArray name = file.toLocal8Bit();
    // One still starting takes it too: what is written waits for it.
    if (ahead_ && ahead_->state() != QProcess::NotRunning && !Stopped(ahead_->processId()) && !name.contains('\n') &&
        !name.contains('\r') && !name.isEmpty()) {
        process_ = ahead_;
        ahead_ = nullptr;
        process_->disconnect(this);
        process_->disconnect(process_);
        process_->readAllStandardOutput();
        fromAhead_ = true;
    } else {
        StopAhead();
        process_ = NewProgram({file});
        fromAhead_ = false;
    }
    const bool started = process_->state() != QProcess::NotRunning;

    connect(process_, &QProcess::readyReadStandardOutput, this, &HelpProcess::Received);
    connect(process_, &QProcess::finished, this, [this] { Ended(false); });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Without the help program the built-in text is the help there is.
        if (error == QProcess::FailedToStart)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    Stop();
                    Q_EMIT Absent();
                },
                Qt::QueuedConnection);
    });

    phase_ = Phase::Starting;
    status_ = ChmError::None;
    opened_ = ready_ = false;
    page_.clear();
    pending_.clear();
    signed_ = false;
    lastSign_.start();
    lastCheck_.start();
    watchdog_->start();
    if (started) {
        process_->write("open " + QByteArray::number(asked_.Time) + ' ' + QByteArray::number(asked_.FromWindow) + ' ' +
                        name + '\n');
    } else {
        process_->start(QIODevice::ReadWrite);
    }
}

void HelpProcess::StartAfresh()
{
    Stop();
    Start(file_);
}

void HelpProcess::Received()
{
    if (!process_) return;
    pending_ += process_->readAllStandardOutput();
    // What a program started ahead said while it waited (one write of a
    // whole line) is no answer to the click.
    while (pending_.startsWith("ahead\n")) pending_.remove(0, 6);
    if (pending_.isEmpty()) return;
    lastSign_.start();
    signed_ = true;
    processorAtSign_ = ProcessorMs(process_->processId());
    for (;;) {
        const qsizetype end = pending_.indexOf('\n');
        if (end < 0) break;
        const QByteArray line = pending_.left(end);
        pending_.remove(0, end + 1);
        if (line == "absent") {
            Stop();
            Q_EMIT Absent();
            return;
        } else if (line == "stale") {
            // Another file now has the name: start afresh on it.
            Stop();
            Start(file_);
            return;
        } else if (line == "reading") {
            phase_ = Phase::Reading;
        } else if (line.startsWith("page ")) {
            phase_ = Phase::Page;
            page_ = QString::fromUtf8(line.mid(5)).left(MaxPageName);
        } else if (line.startsWith("status ")) {
            const int status = line.mid(7).toInt();
            if (status >= 0 && status <= static_cast<int>(ChmError::NoAnswer)) status_ = static_cast<ChmError>(status);
            opened_ = true;
        } else if (line == "idle") {
            phase_ = Phase::Idle;
            // The first page (or the viewer's own message) is on screen.
            if (opened_ && !ready_) {
                ready_ = true;
                Q_EMIT Ready();
            }
        }
    }
    if (pending_.size() > MaxLine) pending_.clear();
}

void HelpProcess::Check()
{
    if (!process_) return;
    const HelpBounds bounds;
    // Time in which the help program could not have spoken is not its
    // silence: the mug's own stop (the watchdog did not run either), or
    // the help program's.
    const bool mugStood = lastCheck_.restart() > bounds.Watchdog.count();
    // Started ahead, it had nothing to do but answer the click: stopped,
    // frozen or starved, it is not waited for.
    if (fromAhead_ && !signed_ && !mugStood &&
        (Stopped(process_->processId()) || lastSign_.elapsed() > bounds.AheadAnswer.count())) {
        StartAfresh();
        return;
    }
    if (mugStood || Stopped(process_->processId())) {
        lastSign_.start();
        processorAtSign_ = ProcessorMs(process_->processId());
        return;
    }
    const qint64 silent = lastSign_.elapsed();
    if (!signed_) {
        // Not a word yet: one that waits on something, or has used its
        // share of the processor, is stuck; one still waiting for the
        // processor gets longer, within bounds.
        const bool starved = Starved(process_->processId(), bounds.FirstSign.count() / 5);
        if (silent > bounds.FirstSign.count() * (starved ? 4 : 1)) Ended(true);
        return;
    }
    if (silent <= bounds.Watchdog.count()) return;
    // Busy without a word is a viewer caught in a page; on a machine so busy
    // that it barely runs, silence alone is not, until it lasts.
    const qint64 used = ProcessorMs(process_->processId());
    if (used < 0 || used - processorAtSign_ >= bounds.Watchdog.count() / 4 || silent > bounds.Watchdog.count() * 5)
        Ended(true);
}

void HelpProcess::Stop()
{
    if (!process_) return;
    watchdog_->stop();
    QProcess* process = process_;
    process_ = nullptr;
    process->disconnect(this);
    EndWithoutWaiting(process);
}

void HelpProcess::Ended(bool timedOut)
{
    if (!process_) return;
    // Started ahead and gone before a word in answer to the click (killed
    // as it came, its pipe closed): it had not looked at the file.
    if (fromAhead_ && !signed_) {
        StartAfresh();
        return;
    }
    const bool exited = process_->exitStatus() == QProcess::NormalExit;
    // Of a program killed by a signal, Qt gives the signal as its exit code.
    const int code = process_->exitCode();
    const Phase phase = phase_;
    const bool started = signed_;
    const bool shown = ready_ && phase == Phase::Idle;
    const bool read = opened_;
    Stop();
    if (!timedOut && exited && code == 0) return;

    const QString fileHeading = tr("The help file \u201c%1\u201d cannot be shown.").arg(fileName_);
    auto fault = [this, &fileHeading](ChmError why) {
        ShowMessage(fileHeading, QString::fromStdString(DescribeChmError(why)));
        Q_EMIT Failed();
    };
    // The file was read; this page asked more of the viewer than it has.
    auto pageFault = [this] {
        ShowMessage(tr("This page cannot be shown: \u201c%1\u201d.").arg(page_),
                    QString::fromStdString(DescribeChmError(ChmError::TooLarge)));
        Q_EMIT Failed();
    };
    // Before its first word the program has not looked into the file: it
    // could not start (no display to connect to, no memory, a broken
    // installation), whatever made it end or fall silent.
    if (!started) {
        ShowMessage(fileHeading, tr("The help window could not be opened."));
        Q_EMIT Failed();
        return;
    }
    if (timedOut || (exited && code == HelpBounds::ReadTooLongExit)) {
        // Busy without a word, or its own word that the read ran away. Once
        // the file was read, the read is not to blame: the page on screen,
        // laid out again (for a narrower window, a larger zoom), is.
        if (phase == Phase::Page || (read && !page_.isEmpty())) {
            pageFault();
        } else if (read) {
            ShowMessage(fileHeading, tr("The help window ended unexpectedly."));
            Q_EMIT Failed();
        } else {
            fault(ChmError::TimedOut);
        }
        return;
    }
    // Ended by someone: a kill, the session's end, the window manager's
    // force quit, or the display gone (Qt then exits with 1). Over a help
    // window on screen that is what its user asked for; while the help was
    // still coming, the user is told it will not.
    // Only a fault of the program's own raises these; any other signal that
    // ends it (TERM, KILL, HUP, USR1, ALRM, a real-time one...) was sent.
    const bool ownFault = code == SIGSEGV || code == SIGBUS || code == SIGILL || code == SIGFPE || code == SIGABRT ||
                          code == SIGTRAP || code == SIGSYS;
    const bool fromOutside = (!exited && !ownFault) || (exited && code == 1);
    if (fromOutside) {
        if (shown) return;
        ShowMessage(fileHeading, tr("The help window ended unexpectedly."));
        Q_EMIT Failed();
        return;
    }
    // A crash or a failed allocation under the memory ceiling: while the
    // file is being read it is the file's doing, as on a page the page's.
    if (phase == Phase::Page) {
        pageFault();
    } else if (phase == Phase::Reading && !read) {
        fault(ChmError::Damaged);
    } else {
        ShowMessage(fileHeading, tr("The help window ended unexpectedly."));
        Q_EMIT Failed();
    }
}

void HelpProcess::ShowMessage(const QString& heading, const QString& text)
{
    if (!message_) {
        // A window of its own, as the help program's was, in front.
        auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
        window->installEventFilter(this);
        window->setAttribute(Qt::WA_QuitOnClose, false);
        window->setWindowTitle(tr("Help"));
        // Read like the help window's own page, by screen readers too.
        auto* text = new QTextBrowser(window);
        text->setOpenLinks(false);
        text->setAccessibleName(tr("Topic"));
        auto* close = new QPushButton(tr("Close"), window);
        close->setDefault(true);
        connect(close, &QPushButton::clicked, window, &QWidget::close);
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
        connect(escape, &QShortcut::activated, window, &QWidget::close);
        auto* layout = new QVBoxLayout(window);
        layout->addWidget(text, 1);
        layout->addWidget(close, 0, Qt::AlignRight);
        window->resize(420, 160);
        text->viewport()->installEventFilter(this);
        close->installEventFilter(this);
        message_ = window;
        messageText_ = text;
    }
    message_->setWindowTitle(fileName_.isEmpty() ? tr("Help") : fileName_);
    // As the help window says it; the page's name, from the file, is text.
    messageText_->setHtml(QStringLiteral("<h3>%1</h3><p>%2</p>").arg(heading.toHtmlEscaped(), text.toHtmlEscaped()));
    if (!message_->isVisible()) {
        QScreen* screen = owner_ ? owner_->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            QRect frame(QPoint(0, 0), message_->size());
            frame.moveCenter(screen->availableGeometry().center());
            message_->move(frame.topLeft());
        }
    }
    // Said in answer to the click on "Help" it comes with the keyboard; said
    // later, when the user has gone on with the mug or another window, it
    // comes in front without it (some managers give a new window the
    // keyboard whatever it says, so it also refuses it until clicked).
    if (UserWentOnSince(asked_)) {
        if (!message_->isVisible()) {
            message_->setAttribute(Qt::WA_ShowWithoutActivating, true);
            SetRefusesKeyboard(message_, true);
        }
        message_->show();
        message_->raise();
    } else {
        message_->setAttribute(Qt::WA_ShowWithoutActivating, false);
        SetRefusesKeyboard(message_, false);
        ShowAsAskedFor(message_);
    }
}

bool HelpProcess::eventFilter(QObject* watched, QEvent* event)
{
    // A click into a message that opened without the keyboard gives it the
    // keyboard, as a click into any window does.
    if (event->type() == QEvent::MouseButtonPress && message_ && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == message_ && message_->windowHandle() &&
        (message_->windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus)) {
        SetRefusesKeyboard(message_, false);
        message_->activateWindow();
    }
    return QObject::eventFilter(watched, event);
}

namespace {

QPointer<HelpProcess>& Unowned()
{
    static QPointer<HelpProcess> unowned;
    return unowned;
}

}  // namespace

HelpProcess* HelpProcessOf(QWidget* owner)
{
    return owner ? owner->findChild<HelpProcess*>(QString(), Qt::FindDirectChildrenOnly) : Unowned().data();
}

namespace {

HelpProcess* HelpProcessFor(QWidget* owner)
{
    HelpProcess* help = HelpProcessOf(owner);
    if (!help) {
        help = new HelpProcess(owner);
        if (!owner) {
            Unowned() = help;
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, help, [help] { delete help; });
        }
    }
    return help;
}

}  // namespace

HelpProcess* HtmlHelpDisplayToc(QWidget* owner, const QString& file)
{
    HelpProcess* help = HelpProcessFor(owner);
    help->Show(file);
    return help;
}

HelpProcess* HtmlHelpStartAhead(QWidget* owner)
{
    HelpProcess* help = HelpProcessFor(owner);
    help->StartAhead();
    return help;
}

}  // namespace vintrel
