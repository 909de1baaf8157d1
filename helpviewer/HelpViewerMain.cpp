// vintrel-help FILE: reads a compiled help file and shows it, started by
// Vintrel on "Help" (HelpProcess), so that whatever a broken or hostile file
// does to chmlib, to the picture decoders, to Qt's rich-text engine or to
// the memory happens here and costs only this process. Even looking for the
// file happens here: on a hung network or FUSE mount that look alone can
// block for minutes, and only this process may block. It tells Vintrel on
// standard output that it is alive and what it is doing ("absent" when
// there is no such file, and it ends); "show TIME WINDOW" on standard input
// (the click on "Help" again) shows the window again, in front, or answers
// "stale" and ends if the file is no longer the one shown; the end of
// standard input (or Vintrel's death) ends it.
//
// vintrel-help alone: started ahead of any click, as soon as the mug is on
// the screen, it sets itself up (Qt, the display, the fonts, the help
// window not yet shown), says "ahead", and waits for "open TIME WINDOW
// FILE", the click on "Help", to go on as if started with FILE then. A
// click then costs no process start; the file is still looked at and read
// only on the click, and only here.
#include <QApplication>
#include <QSemaphore>
#include <QSocketNotifier>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <optional>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "helpviewer/ChmText.h"
#include "helpviewer/CrashSignals.h"
#include "helpviewer/HelpBounds.h"
#include "helpviewer/HtmlHelpViewer.h"
#include "helpviewer/UserTime.h"
#include "platform/FontPreload.h"

namespace {

// One short line to Vintrel; a Vintrel that no longer reads ends us anyway.
void Tell(const std::string& line)
{
    // One line, whatever it carries: a page's name comes from the help file.
    const std::string bytes = vintrel::OneLine(line) + '\n';
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// The file as found: a file replaced under the same name is another file.
struct FileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{};

    bool operator==(const FileIdentity& o) const
    {
        return Device == o.Device && Inode == o.Inode && Size == o.Size && Modified.tv_sec == o.Modified.tv_sec &&
               Modified.tv_nsec == o.Modified.tv_nsec;
    }
};

enum class Found { File, Nothing, NoAnswer };

// A regular file (through any links) or nothing: a folder or a pipe of
// that name is no help file, nor is a name that leads nowhere. The look runs on a thread of its own and is
// waited for only `wait`: on a hung network or FUSE mount it can block for
// minutes, and the window must come up and say so meanwhile (the read of
// the file then runs into the same mount and says it took too long).
Found Identify(const char* path, FileIdentity& identity, std::chrono::milliseconds wait)
{
    struct Look {
        std::mutex Lock;
        std::condition_variable Done;
        std::optional<Found> Result;
        FileIdentity Identity;
    };
    auto look = std::make_shared<Look>();
    try {
        std::thread([look, name = std::string(path)] {
            struct stat st {};
            const bool looked = ::stat(name.c_str(), &st) == 0;
            // Only a name that leads nowhere is no file: one that cannot be
            // looked at (a folder that may not be searched, a loop of links)
            // is read, and the read says why it cannot be opened.
            const bool nothing = looked ? !S_ISREG(st.st_mode) : errno == ENOENT || errno == ENOTDIR;
            const std::lock_guard<std::mutex> hold(look->Lock);
            if (looked) look->Identity = {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
            look->Result = nothing ? Found::Nothing : Found::File;
            look->Done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return Found::NoAnswer;
    }
    std::unique_lock<std::mutex> hold(look->Lock);
    if (!look->Done.wait_for(hold, wait, [&] { return look->Result.has_value(); })) return Found::NoAnswer;
    identity = look->Identity;
    return *look->Result;
}

// As long as a look at the file may hold up the program's start or its
// answer to "Help" again.
constexpr std::chrono::milliseconds LookWait{250};

// The program's memory ceiling is on address space, and address space is
// also what a thread reserves, used or not: its stack, and, from glibc, a
// malloc arena of 64 MiB of its own. With a dozen of Qt's painting threads
// that came to the whole gigabyte with little of it used; the next thread
// could not be made, and Qt, which had handed that thread a piece of a
// fill and waits for every piece, slept for good. So: two arenas for all
// threads, a few painting threads, and all of them made at the start,
// while there is room, and kept: no fill then waits on a thread yet to be
// made.
constexpr int PaintingThreads = 4;

void BoundMallocArenas()
{
    ::mallopt(M_ARENA_MAX, 2);
}

void StartPaintingThreads()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int count = std::clamp(QThread::idealThreadCount(), 1, PaintingThreads);
    pool->setMaxThreadCount(count);
    pool->setExpiryTimeout(-1);
    // Each task waits until all have started, so each has a thread of its
    // own; the threads then wait in the pool for the fills. (Not
    // waitForDone: that ends the pool's threads.)
    struct Gate {
        QSemaphore Started;
        QSemaphore Go;
    };
    const auto gate = std::make_shared<Gate>();
    for (int i = 0; i < count; ++i) {
        pool->start([gate] {
            gate->Started.release();
            gate->Go.acquire();
        });
    }
    // A thread that could not be made does not hold the start up.
    gate->Started.tryAcquire(count, 1000);
    gate->Go.release(count);
}

}  // namespace

namespace vintrel {

// A click into a help window that opened without the keyboard gives it
// the keyboard, as a click into any window does.
class ClickTakesKeyboard : public QObject {
public:
    explicit ClickTakesKeyboard(HtmlHelpViewer& viewer) : viewer_(viewer) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &viewer_ && viewer_.windowHandle() &&
            (viewer_.windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus)) {
            viewer_.AcceptKeyboard();
            viewer_.activateWindow();
        }
        return false;
    }

private:
    HtmlHelpViewer& viewer_;
};

// The help window comes up without the keyboard, and takes it only once it
// is on the screen, if the user has not gone on since the click on "Help":
// a choice made before the window is up would miss the keys typed while the
// window manager was still mapping it.
class KeyboardOnceOnScreen : public QObject {
public:
    KeyboardOnceOnScreen(HtmlHelpViewer& viewer, const UserRequest& asked) : viewer_(viewer), asked_(asked)
    {
        if (QWindow* window = viewer_.windowHandle()) window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window && window->isExposed()) {
            window->removeEventFilter(this);
            // A click into it, or "Help" again, has given it the keyboard.
            if ((window->flags() & Qt::WindowDoesNotAcceptFocus) && !UserWentOnSince(asked_)) {
                viewer_.AcceptKeyboard();
                viewer_.activateWindow();
            }
        }
        return false;
    }

private:
    HtmlHelpViewer& viewer_;
    const UserRequest asked_;
};

}  // namespace vintrel

namespace {

// One request line from Vintrel, and what it asks.
struct Request {
    enum class Kind { None, Show, Open } What = Kind::None;
    vintrel::UserRequest Asked;
    std::string File;
};

Request Parse(const std::string& line)
{
    Request request;
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "show") {
        request.What = Request::Kind::Show;
        words >> request.Asked.Time >> request.Asked.FromWindow;
    } else if (verb == "open") {
        // open TIME WINDOW FILE: the name is the rest of the line, as given.
        if (!(words >> request.Asked.Time >> request.Asked.FromWindow)) return request;
        const std::streamoff at = words.tellg();
        if (at < 0 || static_cast<std::size_t>(at) + 1 >= line.size()) return request;
        request.File = line.substr(static_cast<std::size_t>(at) + 1);
        request.What = Request::Kind::Open;
    }
    return request;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 2) return 2;
    BoundMallocArenas();
    ::signal(SIGPIPE, SIG_IGN);
    vintrel::EndQuietlyOnCrashSignalsFromOutside();
    const bool ahead = argc == 1;
    // The file to show and the click that asked for it: from the command
    // line, or, started ahead, from the "open" that comes with the click.
    std::string file = ahead ? std::string() : std::string(argv[1]);
    vintrel::UserRequest asked;

    // Before the display: without a file Vintrel shows its built-in text.
    // A look that does not answer is taken as a file that is there.
    FileIdentity shown;
    if (!ahead && Identify(file.c_str(), shown, LookWait) == Found::Nothing) {
        Tell("absent");
        return 0;
    }

    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    // As in the mug: the font configuration loads on a second core while Qt
    // connects to the display and maps the bare window, which shows no text.
    vintrel::FontPreload fonts(vintrel::FontPreload::ColourFonts::Leave);
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("Vintrel Help"));
    StartPaintingThreads();
    if (!ahead) {
        Tell("beat");
        asked = vintrel::GivenUserRequest();
    }

    const vintrel::HelpBounds bounds;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [] { Tell("beat"); });

    vintrel::HtmlHelpViewer viewer;
    // In front of the mug's windows that stay on top (Advanced, the warning).
    viewer.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Closed, the window only hides: "Help" shows it again as it was.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&viewer, &vintrel::HtmlHelpViewer::Working, [&fonts](const QString& page) {
        // Before the window's first text.
        fonts.Wait();
        Tell(page.isEmpty() ? std::string("reading") : "page " + page.toStdString());
    });
    QObject::connect(&viewer, &vintrel::HtmlHelpViewer::Idle, [] { Tell("idle"); });
    QObject::connect(&viewer, &vintrel::HtmlHelpViewer::ReadRunaway,
                     [] { ::_exit(vintrel::HelpBounds::ReadTooLongExit); });
    // What the first page or message says, for whoever watches us.
    QObject::connect(&viewer, &vintrel::HtmlHelpViewer::Opened,
                     [&viewer] { Tell("status " + std::to_string(static_cast<int>(viewer.LastError()))); });

    std::unique_ptr<vintrel::ClickTakesKeyboard> clicks;
    std::unique_ptr<vintrel::KeyboardOnceOnScreen> keyboard;
    bool opened = false;
    auto open = [&] {
        opened = true;
        heartbeat.start(static_cast<int>(bounds.Heartbeat.count()));
        viewer.OpenFile(QString::fromLocal8Bit(file.c_str()));
        // The keyboard stays where the user went on typing while we started,
        // until the user clicks into the help window.
        clicks = std::make_unique<vintrel::ClickTakesKeyboard>(viewer);
        viewer.ShowContents(false);
        keyboard = std::make_unique<vintrel::KeyboardOnceOnScreen>(viewer, asked);
    };

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) return;
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const Request request = Parse(pending.substr(0, end));
            pending.erase(0, end + 1);
            if (request.What == Request::Kind::Open && !opened) {
                file = request.File;
                asked = request.Asked;
                const Found found = Identify(file.c_str(), shown, LookWait);
                if (found == Found::Nothing) {
                    Tell("absent");
                    QCoreApplication::quit();
                    return;
                }
                Tell("beat");
                open();
            } else if (request.What == Request::Kind::Show && opened) {
                FileIdentity now;
                const Found found = Identify(file.c_str(), now, LookWait);
                if (found == Found::NoAnswer || (found == Found::File && now == shown)) {
                    // Read only now, perhaps long after the click: the
                    // keyboard stays where the user went on since.
                    viewer.ShowContents(!vintrel::UserWentOnSince(request.Asked));
                } else {
                    // Vintrel starts afresh on the file that is there now.
                    Tell("stale");
                    QCoreApplication::quit();
                    return;
                }
            }
        }
        if (pending.size() > 8192) pending.clear();
    });

    if (ahead) {
        // Everything the first page needs that does not come from the file.
        viewer.ensurePolished();
        Tell("ahead");
    } else {
        open();
    }
    const int status = app.exec();
    // A read held by a hung disk may still be under way on its own thread:
    // nothing is torn down under it, and nothing here needs to be.
    ::_exit(status);
}
