#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "TestFiles.h"
#include "helpviewer/HelpBundle.h"
#include "helpviewer/HtmlHelpViewer.h"
#include "tests/RowName.h"

namespace vintrel {
namespace {

using test::BuiltChm;
using test::LinksChm;
using test::OpenHelp;
using test::ReadBytes;
using test::TempCurrentDir;
using test::WriteBytes;

// Records what the desktop would have been asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    explicit UrlRecorder(const QStringList& schemes) : schemes_(schemes)
    {
        for (const QString& s : schemes_) QDesktopServices::setUrlHandler(s, this, "Open");
    }
    ~UrlRecorder() override
    {
        for (const QString& s : schemes_) QDesktopServices::unsetUrlHandler(s);
    }
    QList<QUrl> Opened;

public Q_SLOTS:
    void Open(const QUrl& url) { Opened.append(url); }

private:
    QStringList schemes_;
};

QStringList TopLevelNames(const QTreeWidget* tree)
{
    QStringList names;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) names << tree->topLevelItem(i)->text(0);
    return names;
}

QTreeWidgetItem* FindItem(QTreeWidget* tree, const QString& text)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == text) return *it;
    return nullptr;
}

QString PageText(const HtmlHelpViewer& viewer)
{
    return viewer.TopicView()->toPlainText().simplified();
}

QImage DocumentImage(const HtmlHelpViewer& viewer, const QString& src)
{
    const QVariant v = viewer.TopicView()->document()->resource(QTextDocument::ImageResource, QUrl(src));
    if (v.userType() == QMetaType::QImage) return v.value<QImage>();
    if (v.userType() == QMetaType::QPixmap) return v.value<QPixmap>().toImage();
    return QImage::fromData(v.toByteArray());
}

TEST(HtmlHelpViewer, OpensOurHelpAtItsContentsAndFirstPage)
{
    QWidget owner;
    HtmlHelpViewer* viewer = OpenHelp(&owner, BuiltChm());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->parentWidget(), &owner);
    EXPECT_TRUE(viewer->isWindow());
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([viewer] { return viewer->windowTitle() == QStringLiteral("Vintrel Help"); }, 10000));
    EXPECT_EQ(viewer->LastError(), ChmError::None);
    EXPECT_EQ(TopLevelNames(viewer->ContentsTree()),
              (QStringList{"Vintrel Help", "The Basics", "Advanced Features", "The size of \"one drink\"",
                           "Women get drunk easier than men", "Big people can drink more",
                           "When will I be under the limit?", "Where you drive: the legal limit", "Install",
                           "Uninstall", "Saved Settings", "Legal Stuff", "References", "Revision History"}));
    EXPECT_TRUE(viewer->ContentsTree()->topLevelItem(1)->isExpanded());
    EXPECT_EQ(viewer->CurrentTopic(), QStringLiteral("/index.htm"));
    EXPECT_EQ(viewer->ContentsTree()->currentItem(), viewer->ContentsTree()->topLevelItem(0));
    EXPECT_TRUE(viewer->ContentsTree()->hasFocus() || !viewer->isActiveWindow());
    EXPECT_TRUE(PageText(*viewer).startsWith(QStringLiteral("VINTREL!")));
    EXPECT_TRUE(PageText(*viewer).contains(QStringLiteral("Calculate the percentage of alcohol in your blood")));
}

// What the window went up with and when, seen from the whole program.
class FirstPaints : public QObject {
public:
    explicit FirstPaints(HtmlHelpViewer* viewer) : viewer_(viewer) { qApp->installEventFilter(this); }
    ~FirstPaints() override { qApp->removeEventFilter(this); }
    bool PageDrawn = false;
    // Whether the page was drawn when the window took the help's own title.
    std::optional<bool> DrawnAtTitle;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && viewer_->TopicView() && watched == viewer_->TopicView()->viewport() &&
            viewer_->CurrentTopic() == QStringLiteral("/index.htm"))
            PageDrawn = true;
        if (event->type() == QEvent::WindowTitleChange && watched == viewer_ &&
            viewer_->windowTitle() == QStringLiteral("Vintrel Help"))
            DrawnAtTitle = PageDrawn;
        return false;
    }

private:
    HtmlHelpViewer* viewer_;
};

TEST(HtmlHelpViewer, GoesUpBareAndTakesTheHelpsTitleOnceItsFirstPageIsDrawn)
{
    QWidget owner;
    auto* viewer = new HtmlHelpViewer(&owner);
    FirstPaints paints(viewer);
    viewer->OpenFile(BuiltChm());
    viewer->ShowContents();
    // Nothing the map does not need is made before it.
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->ContentsTree(), nullptr);
    EXPECT_EQ(viewer->TopicView(), nullptr);
    EXPECT_EQ(viewer->windowTitle(), QFileInfo(BuiltChm()).fileName());
    ASSERT_TRUE(QTest::qWaitFor([&paints] { return paints.DrawnAtTitle.has_value(); }, 10000));
    EXPECT_TRUE(*paints.DrawnAtTitle);
    ASSERT_NE(viewer->ContentsTree(), nullptr);
    EXPECT_TRUE(viewer->ContentsTree()->isVisible());
    EXPECT_TRUE(viewer->TopicView()->isVisible());
    EXPECT_TRUE(viewer->ContentsTree()->hasFocus() || !viewer->isActiveWindow());
}

TEST(HtmlHelpViewer, PagesUseThePictureAndStyleSheetInsideTheFile)
{
    QWidget owner;
    HtmlHelpViewer* viewer = OpenHelp(&owner, BuiltChm());
    const QImage gauge = DocumentImage(*viewer, QStringLiteral("images/gauge.png"));
    EXPECT_EQ(gauge.size(), QSize(180, 27));
    EXPECT_EQ(gauge.pixelColor(20, 15), QColor(255, 0, 0));
    // help.css makes headings navy.
    const QTextBlock heading = viewer->TopicView()->document()->firstBlock();
    EXPECT_EQ(heading.text().simplified(), QStringLiteral("VINTREL! Blood Alcohol Calculator"));
    EXPECT_EQ(heading.charFormat().foreground().color(), QColor(0, 0, 128));
}

TEST(HtmlHelpViewer, ChoosingAnEntryShowsItsPageAtItsAnchor)
{
    QWidget owner;
    HtmlHelpViewer* viewer = OpenHelp(&owner, BuiltChm());
    viewer->resize(600, 300);
    QTreeWidgetItem* legal = FindItem(viewer->ContentsTree(), QStringLiteral("Legal Stuff"));
    ASSERT_NE(legal, nullptr);
    viewer->ContentsTree()->setCurrentItem(legal);
    EXPECT_EQ(viewer->CurrentTopic(), QStringLiteral("/legal.htm"));
    EXPECT_TRUE(PageText(*viewer).contains(QStringLiteral(
        "This software is for educational purposes only. It is not to be used to determine fitness for driving a "
        "motor vehicle, operating machinery, or any other activity.")));
    const int atLegal = viewer->TopicView()->verticalScrollBar()->value();
    EXPECT_LT(atLegal, 20);  // its anchor sits at the top of the page

    QTreeWidgetItem* history = FindItem(viewer->ContentsTree(), QStringLiteral("Revision History"));
    ASSERT_NE(history, nullptr);
    viewer->ContentsTree()->setCurrentItem(history);
    EXPECT_EQ(viewer->CurrentTopic(), QStringLiteral("/legal.htm"));
    EXPECT_GT(viewer->TopicView()->verticalScrollBar()->value(), atLegal + 100);
}

TEST(HtmlHelpViewer, BackAndForwardRetraceThePagesShown)
{
    QWidget owner;
    HtmlHelpViewer* viewer = OpenHelp(&owner, BuiltChm());
    viewer->FollowLink(QUrl(QStringLiteral("basics.htm")));
    viewer->FollowLink(QUrl(QStringLiteral("advanced.htm")));
    EXPECT_EQ(viewer->CurrentTopic(), QStringLiteral("/advanced.htm"));
    viewer->GoBack();
    EXPECT_EQ(viewer->CurrentTopic(), QStringLiteral("/basics.htm"));
    EXPECT_EQ(viewer->ContentsTree()->currentItem()->text(0), QStringLiteral("The Basics"));
    viewer->GoBack();
    EXPECT_EQ(viewer->CurrentTopic(), QStringLiteral("/index.htm"));
    viewer->GoBack();
    EXPECT_EQ(viewer->CurrentTopic(), QStringLiteral("/index.htm"));
    viewer->GoForward();
    viewer->GoForward();
    EXPECT_EQ(viewer->CurrentTopic(), QStringLiteral("/advanced.htm"));
    viewer->GoBack();
    viewer->FollowLink(QUrl(QStringLiteral("legal.htm")));  // a new page drops the way forward
    viewer->GoForward();
    EXPECT_EQ(viewer->CurrentTopic(), QStringLiteral("/legal.htm"));
}

TEST(HtmlHelpViewer, OutsideAddressesOpenOnlyWhenClicked)
{
    UrlRecorder desktop({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                         QStringLiteral("file"), QStringLiteral("javascript")});
    QWidget owner;
    HtmlHelpViewer* viewer = OpenHelp(&owner, LinksChm());
    ASSERT_EQ(viewer->CurrentTopic(), QStringLiteral("/start.htm"));
    // The page names a remote style sheet and picture; showing it fetches neither.
    viewer->TopicView()->grab();
    const QUrl remote(QStringLiteral("http://images.example.org/remote.png"));
    EXPECT_EQ(DocumentImage(*viewer, remote.toString()).size(), QSize(16, 16));  // the placeholder
    EXPECT_TRUE(desktop.Opened.isEmpty());

    viewer->FollowLink(QUrl(QStringLiteral("https://www.example.org/vintrel")));
    viewer->FollowLink(QUrl(QStringLiteral("mailto:help@example.org?subject=Vintrel%20Program")));
    EXPECT_EQ(desktop.Opened, (QList<QUrl>{QUrl(QStringLiteral("https://www.example.org/vintrel")),
                                           QUrl(QStringLiteral("mailto:help@example.org?subject=Vintrel%20Program"))}));
    EXPECT_EQ(viewer->CurrentTopic(), QStringLiteral("/start.htm"));

    viewer->FollowLink(QUrl(QStringLiteral("file:///etc/passwd")));
    viewer->FollowLink(QUrl(QStringLiteral("javascript:alert(1)")));
    EXPECT_EQ(desktop.Opened.size(), 2);
    EXPECT_EQ(viewer->CurrentTopic(), QStringLiteral("/start.htm"));
}

TEST(HtmlHelpViewer, ClickingALinkFollowsIt)
{
    UrlRecorder desktop({QStringLiteral("https")});
    QWidget owner;
    HtmlHelpViewer* viewer = OpenHelp(&owner, LinksChm());
    viewer->resize(700, 500);
    QTextBrowser* browser = viewer->TopicView();
    auto clickText = [browser](const QString& text) {
        QTextCursor found = browser->document()->find(text);
        ASSERT_FALSE(found.isNull()) << text.toStdString();
        QTextCursor middle(browser->document());
        middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
        const QPoint at = browser->cursorRect(middle).center();
        QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    clickText(QStringLiteral("Home page"));
    EXPECT_EQ(desktop.Opened, QList<QUrl>{QUrl(QStringLiteral("https://www.example.org/vintrel"))});
    clickText(QStringLiteral("Deeper page"));
    EXPECT_EQ(viewer->CurrentTopic(), QStringLiteral("/sub/deeper.htm"));
    EXPECT_GT(browser->verticalScrollBar()->value(), 0);  // at "#part2"
}

TEST(HtmlHelpViewer, ResourcesComeOnlyFromInsideTheFile)
{
    TempCurrentDir dir;
    // Pictures that exist on disk where a careless loader would look for them.
    QImage outside(4, 4, QImage::Format_RGB32);
    outside.fill(Qt::green);
    ASSERT_TRUE(outside.save(dir.FilePath(QStringLiteral("missing.png"))));
    ASSERT_TRUE(outside.save(dir.FilePath(QStringLiteral("secret.png"))));

    QWidget owner;
    HtmlHelpViewer* viewer = OpenHelp(&owner, LinksChm());
    viewer->TopicView()->grab();  // lays the page out, pictures and all
    EXPECT_EQ(DocumentImage(*viewer, QStringLiteral("pic.png")).size(), QSize(180, 27));
    // Pictures the file lacks show Qt's placeholder, never the files on disk.
    for (const QString& name : {QStringLiteral("missing.png"), QStringLiteral("../../secret.png"),
                                QUrl::fromLocalFile(dir.FilePath("secret.png")).toString()}) {
        EXPECT_NE(DocumentImage(*viewer, name).size(), outside.size()) << name.toStdString();
        EXPECT_EQ(viewer->LoadResource(QTextDocument::ImageResource, QUrl(name)).value<QImage>().size(), QSize(16, 16))
            << name.toStdString();
    }

    viewer->FollowLink(QUrl(QStringLiteral("sub/deeper.htm")));
    EXPECT_EQ(DocumentImage(*viewer, QStringLiteral("../pic.png")).size(), QSize(180, 27));
    EXPECT_EQ(
        viewer->LoadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("../pic.png"))).value<QImage>().size(),
        QSize(180, 27));
}

TEST(HtmlHelpViewer, LinksOutOfTheFileGoNowhere)
{
    QWidget owner;
    HtmlHelpViewer* viewer = OpenHelp(&owner, LinksChm());
    viewer->FollowLink(QUrl(QStringLiteral("../../outside.htm")));
    EXPECT_EQ(viewer->CurrentTopic(), QStringLiteral("/start.htm"));
    EXPECT_TRUE(viewer->StatusText().contains(QStringLiteral("outside the help file")))
        << viewer->StatusText().toStdString();
    EXPECT_TRUE(PageText(*viewer).contains(QStringLiteral("Start page")));
    viewer->FollowLink(QUrl(QStringLiteral("javascript:alert(1)")));
    EXPECT_TRUE(viewer->StatusText().contains(QStringLiteral("cannot be followed")));
    EXPECT_EQ(viewer->CurrentTopic(), QStringLiteral("/start.htm"));
    // An entry of the contents that climbs out is a heading without a page.
    QTreeWidgetItem* escaping = FindItem(viewer->ContentsTree(), QStringLiteral("Escaping entry"));
    ASSERT_NE(escaping, nullptr);
    viewer->ContentsTree()->setCurrentItem(escaping);
    EXPECT_EQ(viewer->CurrentTopic(), QStringLiteral("/start.htm"));
}

TEST(HtmlHelpViewer, ScriptsDoNotRun)
{
    QWidget owner;
    HtmlHelpViewer* viewer = OpenHelp(&owner, LinksChm());
    ASSERT_TRUE(viewer->ShowTopic(QStringLiteral("/script.htm")));
    const QString text = PageText(*viewer);
    EXPECT_TRUE(text.contains(QStringLiteral("Static text only.")));
    EXPECT_FALSE(text.contains(QStringLiteral("RAN")));
}

TEST(HtmlHelpViewer, AMissingPageGivesAMessage)
{
    QWidget owner;
    HtmlHelpViewer* viewer = OpenHelp(&owner, BuiltChm());
    EXPECT_FALSE(viewer->ShowTopic(QStringLiteral("/nowhere.htm")));
    EXPECT_EQ(viewer->LastError(), ChmError::NotFound);
    EXPECT_TRUE(PageText(*viewer).contains(QStringLiteral("This page cannot be shown")));
    EXPECT_TRUE(PageText(*viewer).contains(QStringLiteral("/nowhere.htm")));
    viewer->GoBack();
    EXPECT_EQ(viewer->CurrentTopic(), QStringLiteral("/index.htm"));
    EXPECT_EQ(viewer->LastError(), ChmError::None);
}

// Keeps every processor this test may use busy for `length`, at the
// highest priority it may have: a thread of the lowest (SCHED_IDLE) then barely runs at all,
// as a thread of the help program does on a machine loaded many times over.
// The time counts from when every spinner runs: on a loaded machine a
// spinner can take a while to run at all, and the time it waited is not
// time the machine was busy.
class BusyMachine {
public:
    explicit BusyMachine(std::chrono::steady_clock::duration length)
    {
        using Clock = std::chrono::steady_clock;
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        const int count = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 2;
        for (int i = 0; i < CPU_SETSIZE && int(spinners_.size()) < count; ++i) {
            if (!CPU_ISSET(i, &cpus)) continue;
            spinners_.emplace_back([this, i] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(i, &one);
                ::sched_setaffinity(0, sizeof one, &one);
                // Above the usual priority where we may: others' load shares
                // the machine too.
                ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), -20);
                ++spinning_;
                while (Clock::now().time_since_epoch().count() < until_.load()) {}
            });
        }
        // Every processor taken before the test goes on, for a minute at most.
        const auto gaveUp = Clock::now() + std::chrono::minutes(1);
        while (spinning_ < int(spinners_.size()) && Clock::now() < gaveUp) std::this_thread::yield();
        until_ = (Clock::now() + length).time_since_epoch().count();
    }
    ~BusyMachine()
    {
        for (std::thread& t : spinners_) t.join();
    }

private:
    std::atomic<int> spinning_{0};
    // Until the last spinner runs: spin on.
    std::atomic<std::chrono::steady_clock::rep> until_{std::numeric_limits<std::chrono::steady_clock::rep>::max()};
    std::vector<std::thread> spinners_;
};

// A good file read while the machine is too busy to give the read its
// share for longer than a user waits: the read is late, never "damaged",
// and the disk is not blamed either.
TEST(HtmlHelpViewer, AGoodFileOnAStarvedMachineIsShownLateNotCalledDamaged)
{
    QWidget owner;
    // The rest of a loaded machine can still lend the read a processor now
    // and then: tried again (three times at most) until the read was held.
    bool held = false;
    for (int attempt = 0; attempt < 3 && !held; ++attempt) {
        auto* viewer = new HtmlHelpViewer(&owner);
        viewer->ShowContents();
        BusyMachine busy(HelpBounds{}.MaxReadWait * 3);
        // The reading thread starts with this thread's priority, the lowest,
        // on one processor; this thread goes back to the usual ones at once.
        cpu_set_t all, first;
        ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
        CPU_ZERO(&first);
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &all)) {
                CPU_SET(i, &first);
                break;
            }
        sched_param none{};
        ASSERT_EQ(::sched_setaffinity(0, sizeof first, &first), 0);
        ASSERT_EQ(::sched_setscheduler(0, SCHED_IDLE, &none), 0);
        const auto start = std::chrono::steady_clock::now();
        viewer->OpenFile(BuiltChm());
        ASSERT_EQ(::sched_setscheduler(0, SCHED_OTHER, &none), 0);
        ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
        std::vector<ChmError> said;
        QObject::connect(viewer, &HtmlHelpViewer::Opened, [&] { said.push_back(viewer->LastError()); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return !said.empty(); }, 30000));
        // Held for longer than the window waits for a disk, and still shown.
        held = std::chrono::steady_clock::now() - start > HelpBounds{}.MaxReadWait + HelpBounds{}.MaxReadWait / 2;
        EXPECT_EQ(said, std::vector<ChmError>{ChmError::None});
        EXPECT_EQ(viewer->CurrentTopic(), QStringLiteral("/index.htm"));
        EXPECT_GT(viewer->ContentsTree()->topLevelItemCount(), 0);
        delete viewer;
    }
    EXPECT_TRUE(held) << "the read was never held past the wait for a disk";
}

struct BrokenFile {
    const char* Name;
    QByteArray (*Make)(const QByteArray& good);
    const char* Reason;
};

void PrintTo(const BrokenFile& c, std::ostream* os)
{
    *os << c.Name;
}

class HtmlHelpViewerBrokenFile : public ::testing::TestWithParam<BrokenFile> {};

TEST_P(HtmlHelpViewerBrokenFile, ShowsWhyInsteadOfPages)
{
    TempCurrentDir dir;
    WriteBytes(dir.FilePath(QStringLiteral("vintrel.chm")), GetParam().Make(ReadBytes(BuiltChm())));
    QWidget owner;
    HtmlHelpViewer* viewer = OpenHelp(&owner, QStringLiteral("vintrel.chm"));
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_NE(viewer->LastError(), ChmError::None);
    EXPECT_EQ(viewer->ContentsTree()->topLevelItemCount(), 0);
    EXPECT_TRUE(viewer->CurrentTopic().isEmpty());
    const QString text = PageText(*viewer);
    EXPECT_TRUE(text.contains(QStringLiteral("The help file \u201cvintrel.chm\u201d cannot be shown.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(GetParam().Reason))) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, HtmlHelpViewerBrokenFile,
    ::testing::Values(BrokenFile{"Empty", [](const QByteArray&) { return QByteArray(); }, "not a compiled help file"},
                      BrokenFile{"Truncated", [](const QByteArray& good) { return good.left(good.size() / 2); },
                                 "damaged"},
                      BrokenFile{"Corrupt",
                                 [](const QByteArray& good) {
                                     QByteArray bad = good;
                                     bad.replace(0x78, 4, "\0\0\0\0");
                                     return bad;
                                 },
                                 "damaged"}),
    vintrel::test::RowName());

}  // namespace
}  // namespace vintrel

#include "HtmlHelpViewerTest.moc"
