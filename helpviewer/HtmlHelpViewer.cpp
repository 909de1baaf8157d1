#include "helpviewer/HtmlHelpViewer.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "helpviewer/ChmPath.h"
#include "helpviewer/DocumentBounds.h"
#include "helpviewer/HelpReader.h"
#include "helpviewer/HtmlPageRewrite.h"
#include "platform/WindowManagerMove.h"

namespace vintrel {

namespace {

constexpr int ObjectRole = Qt::UserRole;
constexpr int FragmentRole = Qt::UserRole + 1;

// Qt's placeholder for a picture that cannot be shown.
const QImage& MissingPicture()
{
    static const QImage image = [] {
        // Named as the PNG it is: a format left to guess loads every picture
        // decoder Qt has.
        QImage found(QStringLiteral(":/qt-project.org/styles/commonstyle/images/file-16.png"), "PNG");
        if (found.isNull()) {
            found = QImage(16, 16, QImage::Format_RGB32);
            found.fill(QColor(192, 192, 192));
        }
        return found;
    }();
    return image;
}

// How a thread of this process has spent its time since it began: on a
// processor, and ready to run but waiting for one (a busy machine). Without
// the kernel's word on the wait, all of the time not worked is taken as
// such, so a machine that cannot say never has its disk called dead.
ReadProgress ProgressOf(int thread, std::chrono::milliseconds elapsed)
{
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    ReadProgress progress{elapsed, milliseconds(0), elapsed};
    if (thread <= 0) return progress;
    QFile stat(QStringLiteral("/proc/self/task/%1/schedstat").arg(thread));
    if (!stat.open(QIODevice::ReadOnly)) return progress;
    const QList<QByteArray> fields = stat.read(256).trimmed().split(' ');
    bool worked = false, queued = false;
    if (fields.size() >= 2) {
        progress.Worked = duration_cast<milliseconds>(std::chrono::nanoseconds(fields[0].toLongLong(&worked)));
        progress.Queued = duration_cast<milliseconds>(std::chrono::nanoseconds(fields[1].toLongLong(&queued)));
    }
    if (!worked || !queued) progress = ReadProgress{elapsed, milliseconds(0), elapsed};
    return progress;
}

// Whether a sleeping thread of this process sleeps in a call on a file: a
// FUSE or network file system that does not answer holds its caller in an
// interruptible sleep ('S'), as a lock does.
bool SleepsInAFileCall(int thread)
{
    QFile call(QStringLiteral("/proc/self/task/%1/syscall").arg(thread));
    if (!call.open(QIODevice::ReadOnly)) return false;
    bool ok = false;
    const long number = call.read(32).split(' ').value(0).toLong(&ok);
    if (!ok) return false;
    static const long fileCalls[] = {
        SYS_read,  SYS_pread64, SYS_readv, SYS_preadv, SYS_openat, SYS_newfstatat, SYS_fstat, SYS_lseek, SYS_close,
#ifdef SYS_open
        SYS_open,
#endif
#ifdef SYS_stat
        SYS_stat,
#endif
#ifdef SYS_lstat
        SYS_lstat,
#endif
#ifdef SYS_statx
        SYS_statx,
#endif
    };
    return std::find(std::begin(fileCalls), std::end(fileCalls), number) != std::end(fileCalls);
}

// Whether a thread of this process waits for a disk or network file system
// now: uninterruptible ('D'), or asleep in a call on a file; not for a lock
// another starved thread holds.
bool WaitsForTheDisk(int thread)
{
    if (thread <= 0) return false;
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(thread));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.read(1024);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) return false;
    const QByteArray state = line.mid(close + 2, 1);
    return state == "D" || (state == "S" && SleepsInAFileCall(thread));
}

// Both the document and the browser can be asked for a resource; neither
// may fall back to Qt's own loader, which reads local files. Tool tips from
// the page (a link's title) are shown as the plain text they are.
class ChmDocument : public QTextDocument {
public:
    ChmDocument(HtmlHelpViewer* viewer, QObject* parent) : QTextDocument(parent), viewer_(viewer) {}

protected:
    QVariant loadResource(int type, const QUrl& name) override { return viewer_->LoadResource(type, name); }

private:
    HtmlHelpViewer* viewer_;
};

class ChmBrowser : public QTextBrowser {
public:
    ChmBrowser(HtmlHelpViewer* viewer, QWidget* parent) : QTextBrowser(parent), viewer_(viewer) {}

    QVariant loadResource(int type, const QUrl& name) override { return viewer_->LoadResource(type, name); }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip)
            return PlainToolTip(static_cast<QHelpEvent*>(event),
                                viewport()->mapFrom(this, static_cast<QHelpEvent*>(event)->pos()));
        return QTextBrowser::event(event);
    }

    bool viewportEvent(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip)
            return PlainToolTip(static_cast<QHelpEvent*>(event), static_cast<QHelpEvent*>(event)->pos());
        return QTextBrowser::viewportEvent(event);
    }

private:
    bool PlainToolTip(QHelpEvent* help, const QPoint& inViewport)
    {
        const QString tip = cursorForPosition(inViewport).charFormat().toolTip();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal), viewport());
        return true;
    }

    HtmlHelpViewer* viewer_;
};

bool IsWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty() && url.userInfo().isEmpty();
}

bool IsInsideFileScheme(const QString& scheme)
{
    const QString s = scheme.toLower();
    return s.isEmpty() || s == QLatin1String("ms-its") || s == QLatin1String("mk") || s == QLatin1String("its");
}

// The link as ResolveChmPath reads it: a decoded path, or the whole
// "ms-its:...::/name" form.
std::string LinkPath(const QUrl& url)
{
    if (url.scheme().isEmpty()) return url.path(QUrl::FullyDecoded).toStdString();
    QUrl copy(url);
    copy.setFragment(QString());
    return copy.toString(QUrl::FullyDecoded).toStdString();
}

}  // namespace

HtmlHelpViewer::HtmlHelpViewer(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(tr("Help"));
    // Escape closes the viewer, as it does any secondary window.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    resize(820, 600);
}

void HtmlHelpViewer::Build()
{
    if (tree_) return;
    // Two buttons in a row: a QToolBar would load every picture decoder Qt
    // has for an extension button that never shows.
    auto* toolbar = new QWidget(this);
    auto* buttons = new QHBoxLayout(toolbar);
    buttons->setContentsMargins(2, 2, 2, 2);
    buttons->setSpacing(2);
    back_ = new QAction(tr("Back"), this);
    back_->setShortcut(QKeySequence::Back);
    connect(back_, &QAction::triggered, this, &HtmlHelpViewer::GoBack);
    forward_ = new QAction(tr("Forward"), this);
    forward_->setShortcut(QKeySequence::Forward);
    connect(forward_, &QAction::triggered, this, &HtmlHelpViewer::GoForward);
    for (QAction* action : {back_, forward_}) {
        addAction(action);
        auto* button = new QToolButton(toolbar);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setAutoRaise(true);
        button->setDefaultAction(action);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    tree_ = new QTreeWidget(splitter_);
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setUniformRowHeights(true);
    tree_->setAccessibleName(tr("Contents"));

    auto* browser = new ChmBrowser(this, splitter_);
    browser_ = browser;
    browser_->setDocument(new ChmDocument(this, browser_));
    browser_->setOpenLinks(false);
    browser_->setOpenExternalLinks(false);
    browser_->setAccessibleName(tr("Topic"));
    splitter_->addWidget(tree_);
    splitter_->addWidget(browser_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({240, 580});

    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    status_->setContentsMargins(6, 2, 6, 2);
    status_->setMinimumWidth(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(splitter_, 1);
    layout->addWidget(status_);

    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem*) { ItemChosen(item); });
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { ItemChosen(item); });
    connect(browser_, &QTextBrowser::anchorClicked, this, &HtmlHelpViewer::FollowLink);
    connect(browser_, &QTextBrowser::highlighted, this,
            [this](const QUrl& link) { status_->setText(link.isEmpty() ? QString() : link.toDisplayString()); });

    UpdateActions();
    // Made after the window went up: shown now, with the keyboard where
    // ShowContents puts it.
    if (isVisible()) {
        toolbar->show();
        splitter_->show();
        status_->show();
        tree_->setFocus(Qt::OtherFocusReason);
    }
}

HtmlHelpViewer::~HtmlHelpViewer() = default;

void HtmlHelpViewer::OpenFile(const QString& file)
{
    const QFileInfo info(file);
    fileName_ = info.fileName();
    openedOk_ = false;
    opening_ = true;
    pendingTitle_.clear();
    bundle_ = HelpBundle{};
    objects_.clear();
    pictures_.clear();
    history_.clear();
    historyPos_ = 0;
    currentTopic_.clear();
    if (tree_) {
        status_->clear();
        const QSignalBlocker block(tree_);
        tree_->clear();
        browser_->clear();
    }
    setWindowTitle(fileName_);
    UpdateActions();
    lastError_ = ChmError::None;
    // The file is read on a thread of its own, from now on, while the window
    // goes to the screen, bare if it is new; a file on a slow or hung disk
    // then holds only that thread, never the window.
    auto read = std::make_shared<PendingRead>();
    reading_ = read;
    readTold_ = false;
    readClock_.start();
    const std::string path = QFile::encodeName(file).toStdString();
    try {
        std::thread([read, path, bounds = bounds_] {
            read->Thread = static_cast<int>(::gettid());
            ReadClocks clocks;
            clocks.Parts = &read->Parts;
            HelpBundle bundle = ReadHelpFile(path, bounds, clocks);
            const std::lock_guard lock(read->Mutex);
            read->Bundle = std::move(bundle);
            read->Done = true;
            read->Finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: read here, when the window has gone up.
        read->Inline = path;
    }
    QTimer::singleShot(0, this, [this, read] { Read(read); });
}

void HtmlHelpViewer::Read(const std::shared_ptr<PendingRead>& read)
{
    if (read != reading_) return;
    // The bare window's map went to the server as it was shown; the contents
    // come with its first paint (painting it bare first took some 20 ms).
    const bool first = !readTold_;
    if (first) {
        readTold_ = true;
        Q_EMIT Working(QString());
        Build();
    }
    if (!read->Inline.empty()) {
        read->Bundle = ReadHelpFile(read->Inline, bounds_);
        read->Done = true;
    }
    HelpBundle bundle;
    {
        std::unique_lock lock(read->Mutex);
        // A read of the usual size is done by now or within moments: the
        // contents then come with the first paint, not after a paint saying
        // the file is being read.
        if (first) read->Finished.wait_for(lock, FirstPaintWait, [&read] { return read->Done; });
        if (read->Done) {
            bundle = std::move(read->Bundle);
        } else {
            lock.unlock();
            // The reader keeps its own time between the file's parts; here
            // the wait is judged as a whole, by what the reading thread did:
            // a busy machine only stretches a good read, a disk that does
            // not answer is said so, and a read turning in a loop of the
            // file would hold a processor for good, so the program ends.
            ReadProgress progress = ProgressOf(read->Thread, std::chrono::milliseconds(readClock_.elapsed()));
            if (const std::uint64_t parts = read->Parts.load(); parts != read->PartsSeen) {
                read->PartsSeen = parts;
                read->WorkedAtPart = progress.Worked;
            }
            progress.SincePart = progress.Worked - read->WorkedAtPart;
            // Seen waiting for the disk at each look: the time since the last.
            const auto now = std::chrono::milliseconds(readClock_.elapsed());
            if (WaitsForTheDisk(read->Thread)) read->Blocked += now - read->LastLook;
            read->LastLook = now;
            progress.Blocked = read->Blocked;
            const ReadVerdict verdict = JudgeRead(progress, bounds_);
            if (verdict == ReadVerdict::Runaway) {
                Q_EMIT ReadRunaway();
                return;
            }
            if (verdict == ReadVerdict::Going || (verdict == ReadVerdict::NoAnswer && read->Told)) {
                if (browser_->toPlainText().isEmpty()) browser_->setPlainText(tr("Opening help\u2026"));
                QTimer::singleShot(ReadPoll, this, [this, read] { Read(read); });
                return;
            }
            if (verdict == ReadVerdict::NoAnswer) {
                // Said now, while the read goes on: a disk that answers late
                // still brings the contents in place of this.
                read->Told = true;
                lastError_ = ChmError::NoAnswer;
                ShowMessage(tr("The help file \u201c%1\u201d cannot be shown.").arg(fileName_),
                            QString::fromStdString(DescribeChmError(ChmError::NoAnswer)));
                Q_EMIT Opened();
                Q_EMIT Idle();
                QTimer::singleShot(ReadPoll, this, [this, read] { Read(read); });
                return;
            }
            // The clock's last word: the read is left to itself.
            if (read->Told) {
                reading_.reset();
                opening_ = false;
                return;
            }
            // Held that long with little work done: waiting on something
            // the kernel would not show as the disk, which it still is.
            bundle.Status = ChmError::NoAnswer;
        }
    }
    reading_.reset();
    Received(std::move(bundle));
    // The help's own title says the contents are there: once they are drawn.
    const QString title = Title();
    if (openedOk_ && !title.isEmpty()) {
        if (isVisible() && browser_->viewport()->isVisible()) {
            pendingTitle_ = title;
            browser_->viewport()->installEventFilter(this);
        } else {
            setWindowTitle(title);
        }
    }
    if (!openedOk_) Q_EMIT Idle();
}

bool HtmlHelpViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && watched == browser_->viewport() && !pendingTitle_.isEmpty()) {
        watched->removeEventFilter(this);
        // After this paint has gone to the screen.
        QTimer::singleShot(0, this, [this] {
            if (!pendingTitle_.isEmpty()) setWindowTitle(pendingTitle_);
            pendingTitle_.clear();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void HtmlHelpViewer::Received(HelpBundle bundle)
{
    opening_ = false;
    if (bundle.Status != ChmError::None) {
        lastError_ = bundle.Status;
        ShowMessage(tr("The help file \u201c%1\u201d cannot be shown.").arg(fileName_),
                    QString::fromStdString(DescribeChmError(bundle.Status)));
        UpdateActions();
        Q_EMIT Opened();
        return;
    }
    openedOk_ = true;
    bundle_ = std::move(bundle);
    for (const HelpObject& object : bundle_.Objects)
        objects_.insert(QString::fromStdString(object.Name).toLower(), &object);

    {
        const QSignalBlocker block(tree_);
        FillContents(bundle_.Contents, nullptr);
        tree_->expandAll();
    }
    const QString first = QString::fromStdString(bundle_.DefaultTopic);
    if (first.isEmpty()) {
        ShowMessage(tr("The help file \u201c%1\u201d has no pages to show.").arg(fileName_), QString());
        lastError_ = ChmError::NotFound;
    } else {
        Navigate(Place{first, QString()}, true);
    }
    Q_EMIT Opened();
}

void HtmlHelpViewer::FillContents(const std::vector<ChmTocEntry>& entries, QTreeWidgetItem* parent)
{
    for (const ChmTocEntry& entry : entries) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
        const QString name = QString::fromStdString(entry.Name);
        item->setText(0, name);
        item->setData(0, ObjectRole, QString::fromStdString(entry.Local));
        item->setData(0, FragmentRole, QString::fromStdString(entry.Fragment));
        // A tool tip is read as rich text when it looks like markup.
        if (!name.isEmpty()) item->setToolTip(0, Qt::convertFromPlainText(name, Qt::WhiteSpaceNormal));
        FillContents(entry.Children, item);
    }
}

void HtmlHelpViewer::ShowContents(bool activate)
{
    // Opened without the keyboard, the window also refuses it until it is
    // asked for (a click into it, or "Help" again): some window managers
    // (icewm, fluxbox) give a new window the keyboard whatever it says.
    setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    if (!isVisible() && !windowHandle()) {
        setWindowFlag(Qt::WindowDoesNotAcceptFocus, !activate);
    } else if (activate) {
        AcceptKeyboard();
    } else if (!isVisible()) {
        // Hidden, and shown again without the keyboard.
        SetRefusesKeyboard(this, true);
    }
    if (!placed_) {
        placed_ = true;
        QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            QRect frame(QPoint(0, 0), size());
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    const bool mappedBefore = isVisible();
    showNormal();
    raise();
    // Once mapped, the window manager may have put it anywhere (another
    // desktop, minimised there); "Help" is the user asking for it here.
    if (mappedBefore) BringToCurrentDesktop(windowHandle());
    if (activate && (!mappedBefore || !(ActivateAsUser(windowHandle()) || TakeKeyboardWithoutManager(windowHandle()))))
        activateWindow();
    if (tree_) tree_->setFocus(Qt::OtherFocusReason);
}

bool HtmlHelpViewer::ShowTopic(const QString& objectName, const QString& fragment)
{
    if (!openedOk_) return false;
    Navigate(Place{objectName, fragment}, true);
    return lastError_ == ChmError::None;
}

void HtmlHelpViewer::Navigate(const Place& place, bool remember)
{
    const bool samePage = !currentTopic_.isEmpty() && place.Object.compare(currentTopic_, Qt::CaseInsensitive) == 0 &&
                          lastError_ == ChmError::None;
    bool shown = true;
    if (samePage) {
        if (place.Fragment.isEmpty())
            browser_->verticalScrollBar()->setValue(0);
        else
            browser_->scrollToAnchor(place.Fragment);
    } else {
        shown = Display(place);
        // The page or the message in its place is laid out and painted by
        // then, as far as the event loop goes; a page refused here is no
        // longer under way either.
        QTimer::singleShot(0, this, [this] { Q_EMIT Idle(); });
    }
    // A page that could not be shown is remembered too, so that Back
    // leaves its message for the page before.
    if (remember) {
        if (historyPos_ < history_.size())
            history_.erase(history_.begin() + static_cast<std::ptrdiff_t>(historyPos_) + 1, history_.end());
        history_.push_back(place);
        historyPos_ = history_.size() - 1;
    }
    status_->clear();
    // A first page refused is still marked, so that the keyboard coming
    // into the contents does not ask for it again.
    if (shown || !tree_->currentItem()) SelectInContents(place);
    UpdateActions();
}

const HelpObject* HtmlHelpViewer::Object(const QString& name) const
{
    return objects_.value(name.toLower(), nullptr);
}

bool HtmlHelpViewer::Display(const Place& place)
{
    const HelpObject* object = Object(place.Object);
    if (!object || object->Type == HelpObject::Kind::StyleSheet) {
        ShowMessage(tr("This page cannot be shown: \u201c%1\u201d.").arg(place.Object),
                    QString::fromStdString(DescribeChmError(ChmError::NotFound)));
        lastError_ = ChmError::NotFound;
        currentTopic_.clear();
        return false;
    }
    if (object->Type == HelpObject::Kind::Refused) {
        ShowMessage(tr("This page cannot be shown."), QString());
        lastError_ = ChmError::TooLarge;
        currentTopic_.clear();
        return false;
    }
    Q_EMIT Working(place.Object);
    const std::string name = place.Object.toStdString();
    RewrittenPage page;
    switch (object->Type) {
        case HelpObject::Kind::Picture:
            page.Html = "<html><body><img src=\"" + place.Object.toHtmlEscaped().toStdString() + "\"></body></html>";
            break;
        case HelpObject::Kind::Text:
            page = RewritePlainText(object->Text, bounds_.Page);
            break;
        default:
            page = RewriteHtmlPage(
                object->Text, name,
                [this](std::string_view base, std::string_view link) { return StyleSheet(base, link); }, bounds_.Page);
            break;
    }
    auto* document = new ChmDocument(this, browser_);
    const QString previousTopic = currentTopic_;
    // Pictures are looked up relative to the page being built.
    currentTopic_ = place.Object;
    if (page.Verdict == HtmlPageVerdict::Fine) {
        document->setHtml(QString::fromStdString(page.Html));
        page.Verdict = CheckDocument(*document, bounds_.Page);
    }
    if (page.Verdict != HtmlPageVerdict::Fine) {
        delete document;
        currentTopic_ = previousTopic;
        ShowMessage(tr("This page cannot be shown."), QString());
        lastError_ = ChmError::TooLarge;
        currentTopic_.clear();
        return false;
    }
    lastError_ = ChmError::None;
    QTextDocument* old = browser_->document();
    browser_->setDocument(document);
    if (old && old->parent() == browser_) old->deleteLater();
    browser_->verticalScrollBar()->setValue(0);
    if (!place.Fragment.isEmpty()) browser_->scrollToAnchor(place.Fragment);
    return true;
}

std::optional<StyleSheetText> HtmlHelpViewer::StyleSheet(std::string_view base, std::string_view link) const
{
    const QUrl url(QString::fromUtf8(link.data(), static_cast<qsizetype>(link.size())));
    if (!IsInsideFileScheme(url.scheme())) return std::nullopt;
    const auto resolved = ResolveChmPath(base, LinkPath(url));
    if (!resolved) return std::nullopt;
    const HelpObject* object = Object(QString::fromStdString(*resolved));
    if (!object || object->Type != HelpObject::Kind::StyleSheet) return std::nullopt;
    return StyleSheetText{object->Name, object->Text};
}

void HtmlHelpViewer::ShowMessage(const QString& heading, const QString& text)
{
    QString html = QStringLiteral("<h3>%1</h3>").arg(heading.toHtmlEscaped());
    if (!text.isEmpty()) html += QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped());
    browser_->setHtml(html);
}

void HtmlHelpViewer::SelectInContents(const Place& place)
{
    QTreeWidgetItem* best = nullptr;
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        const QString object = (*it)->data(0, ObjectRole).toString();
        if (object.compare(place.Object, Qt::CaseInsensitive) != 0) continue;
        if ((*it)->data(0, FragmentRole).toString() == place.Fragment) {
            best = *it;
            break;
        }
        if (!best) best = *it;
    }
    if (!best) return;
    selecting_ = true;
    tree_->setCurrentItem(best);
    tree_->scrollToItem(best);
    selecting_ = false;
}

void HtmlHelpViewer::ItemChosen(QTreeWidgetItem* item)
{
    if (selecting_ || !item) return;
    const QString object = item->data(0, ObjectRole).toString();
    if (object.isEmpty()) {
        item->setExpanded(true);
        return;
    }
    Navigate(Place{object, item->data(0, FragmentRole).toString()}, true);
}

void HtmlHelpViewer::FollowLink(const QUrl& link)
{
    Build();
    if (IsWebAddress(link)) {
        QDesktopServices::openUrl(link);
        return;
    }
    if (link.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0) {
        if (const auto mail = PlainMailLink(link.toString(QUrl::FullyEncoded).toStdString()))
            QDesktopServices::openUrl(QUrl(QString::fromStdString(*mail), QUrl::StrictMode));
        else
            status_->setText(tr("This link cannot be followed: %1").arg(link.toDisplayString()));
        return;
    }
    if (!openedOk_) return;
    if (!IsInsideFileScheme(link.scheme())) {
        // file:, javascript: and the like lead nowhere from here.
        status_->setText(tr("This link cannot be followed: %1").arg(link.toDisplayString()));
        return;
    }
    const std::string path = LinkPath(link);
    if (path.empty() && link.scheme().isEmpty()) {
        Navigate(Place{currentTopic_, link.fragment(QUrl::FullyDecoded)}, true);
        return;
    }
    const auto resolved = ResolveChmPath(currentTopic_.toStdString(), path);
    if (!resolved) {
        status_->setText(tr("This link leads outside the help file: %1").arg(link.toDisplayString()));
        return;
    }
    Navigate(Place{QString::fromStdString(*resolved), link.fragment(QUrl::FullyDecoded)}, true);
}

QString HtmlHelpViewer::StatusText() const
{
    return status_ ? status_->text() : QString();
}

void HtmlHelpViewer::GoBack()
{
    if (historyPos_ == 0 || history_.empty()) return;
    --historyPos_;
    Navigate(history_[historyPos_], false);
}

void HtmlHelpViewer::GoForward()
{
    if (historyPos_ + 1 >= history_.size()) return;
    ++historyPos_;
    Navigate(history_[historyPos_], false);
}

void HtmlHelpViewer::UpdateActions()
{
    if (!back_) return;
    back_->setEnabled(historyPos_ > 0 && !history_.empty());
    forward_->setEnabled(historyPos_ + 1 < history_.size());
}

QVariant HtmlHelpViewer::LoadResource(int type, const QUrl& name)
{
    const bool picture = type == QTextDocument::ImageResource;
    const auto nothing = [picture] { return picture ? QVariant(MissingPicture()) : QVariant(QByteArray()); };
    if (!openedOk_ || !IsInsideFileScheme(name.scheme())) return nothing();
    const auto resolved = ResolveChmPath(currentTopic_.toStdString(), LinkPath(name));
    if (!resolved) return nothing();
    const QString key = QString::fromStdString(*resolved).toLower();
    const HelpObject* object = Object(key);
    if (picture) {
        if (!object || object->Type != HelpObject::Kind::Picture) return nothing();
        auto it = pictures_.find(key);
        if (it == pictures_.end()) {
            QImage image(static_cast<int>(object->Width), static_cast<int>(object->Height),
                         QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < image.height(); ++y)
                std::memcpy(image.scanLine(y), object->Pixels.data() + std::size_t(y) * object->Width * 4,
                            std::size_t(object->Width) * 4);
            it = pictures_.insert(key, image);
        }
        return *it;
    }
    // Style sheets went into the page when it was rewritten; nothing else
    // is served.
    return nothing();
}

void HtmlHelpViewer::AcceptKeyboard()
{
    SetRefusesKeyboard(this, false);
}

}  // namespace vintrel
