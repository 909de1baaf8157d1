// Measures, from outside, how long a program takes from launch until the mug
// is painted on the screen, and its peak resident memory, for several
// programs side by side on the same X server. Not a test: it only reports.
//
//   startup_bench <rounds> <label>=<program> [<label>=<program> ...]
//
// Each program must show the mug at (100, 100). The watched pixel is one of
// the mug's handle; the X server's root must be plain black.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include <poll.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

namespace {

const QPoint MugPlace(100, 100);
const QPoint Watched(300, 240);  // on the handle, under no control

struct Program {
    QString label;
    QString path;
    std::vector<double> paintMs;
    std::vector<double> cpuMs;
    std::vector<double> peakMiB;
};

// Watches the screen without taking processor time from the program being
// measured: it sleeps until the X server reports that something was drawn
// (the DAMAGE extension on the root window), then reads the one pixel.
class ScreenWatch {
public:
    ScreenWatch()
    {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection_, &xcb_damage_id);
        if (!damage || !damage->present) return;
        free(xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1), nullptr));
        damage_ = xcb_generate_id(connection_);
        xcb_damage_create(connection_, damage_, root_, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        xcb_flush(connection_);
        ok_ = true;
    }
    ~ScreenWatch() { xcb_disconnect(connection_); }
    bool Ok() const { return ok_; }

    QRgb Pixel(QPoint p)
    {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, qint16(p.x()), qint16(p.y()), 1, 1, ~0u),
            nullptr);
        QRgb colour = 0;
        // A 24-bit screen keeps a pixel in 32 bits, blue in the lowest byte.
        if (reply && reply->depth == 24 && xcb_get_image_data_length(reply) >= 4) {
            const uint8_t* bytes = xcb_get_image_data(reply);
            colour = qRgb(bytes[2], bytes[1], bytes[0]);
        }
        free(reply);
        return colour | 0xff000000u;
    }

    bool WaitFor(QPoint p, bool wantEqual, QRgb colour, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // Clear the damage first, so drawing after the look below still
            // wakes the wait.
            xcb_damage_subtract(connection_, damage_, XCB_NONE, XCB_NONE);
            if ((Pixel(p) == colour) == wantEqual) return true;
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0) return false;
            pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
            if (poll(&fd, 1, int(left)) < 0 && errno != EINTR) return false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) free(event);
            if (xcb_connection_has_error(connection_)) return false;
        }
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_damage_damage_t damage_ = 0;
    bool ok_ = false;
};

double PeakMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Processor time the program has used so far, all its threads together.
// Unlike the wall clock it hardly depends on what else the machine is doing.
double CpuMs(qint64 pid)
{
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly)) total += schedstat.readAll().split(' ').first().toDouble() / 1e6;
    }
    return total;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

bool RunOnce(ScreenWatch& screen, Program& program, QRgb mugColour, const QString& configDir, bool record)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program.path, {});
    if (!process.waitForStarted(10000)) {
        std::fprintf(stderr, "%s: does not start\n", qPrintable(program.path));
        return false;
    }
    if (!screen.WaitFor(MugPlace + Watched, true, mugColour, 20000)) {
        std::fprintf(stderr, "%s: the mug never appeared at (100, 100)\n", qPrintable(program.label));
        process.kill();
        process.waitForFinished();
        return false;
    }
    const double paintMs = clock.nsecsElapsed() / 1e6;
    const double cpuMs = CpuMs(process.processId());
    // Let start-up settle before reading the high-water mark.
    QThread::msleep(500);
    const double peak = PeakMiB(process.processId());
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    screen.WaitFor(MugPlace + Watched, false, mugColour, 10000);
    if (record) {
        program.paintMs.push_back(paintMs);
        program.cpuMs.push_back(cpuMs);
        program.peakMiB.push_back(peak);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: startup_bench <rounds> <label>=<program> ...\n");
        return 2;
    }
    const int rounds = std::max(1, args[1].toInt());
    std::vector<Program> programs;
    for (int i = 2; i < args.size(); ++i) {
        const qsizetype eq = args[i].indexOf('=');
        if (eq <= 0) return 2;
        programs.push_back({args[i].left(eq), args[i].mid(eq + 1), {}, {}, {}});
    }
    ScreenWatch screen;
    if (!screen.Ok()) {
        std::fprintf(stderr, "no X server with the DAMAGE extension\n");
        return 2;
    }
    const QImage mug(QStringLiteral(":/mug.png"));
    const QRgb mugColour = mug.pixel(Watched) | 0xff000000u;
    if (mugColour == qRgb(0, 0, 0) || screen.Pixel(MugPlace + Watched) == mugColour) {
        std::fprintf(stderr, "the watched pixel cannot tell the mug from the background\n");
        return 2;
    }

    QTemporaryDir config;
    // One warm-up run each fills the disk cache and writes the settings once.
    for (Program& p : programs)
        if (!RunOnce(screen, p, mugColour, config.filePath(p.label), false)) return 1;
    for (int round = 0; round < rounds; ++round)
        for (Program& p : programs)
            if (!RunOnce(screen, p, mugColour, config.filePath(p.label), true)) return 1;

    // Wall time: launch until the mug's pixels are on screen (median and
    // best of the rounds). Processor time: what the program had used by then.
    std::printf("%-10s %10s %10s %10s %10s\n", "program", "paint ms", "best ms", "cpu ms", "peak MiB");
    for (const Program& p : programs)
        std::printf("%-10s %10.1f %10.1f %10.1f %10.1f\n", qPrintable(p.label), Median(p.paintMs),
                    *std::min_element(p.paintMs.begin(), p.paintMs.end()), Median(p.cpuMs), Median(p.peakMiB));
    if (programs.size() >= 2) {
        const Program& a = programs[0];
        const Program& floor = programs[1];
        std::printf("\n%s / %s over %d rounds: paint time %.2f x (median), %.2f x (best), "
                    "processor time %.2f x, peak memory %.2f x\n",
                    qPrintable(a.label), qPrintable(floor.label), rounds, Median(a.paintMs) / Median(floor.paintMs),
                    *std::min_element(a.paintMs.begin(), a.paintMs.end()) /
                        *std::min_element(floor.paintMs.begin(), floor.paintMs.end()),
                    Median(a.cpuMs) / Median(floor.cpuMs), Median(a.peakMiB) / Median(floor.peakMiB));
    }
    return 0;
}
