#pragma once

// Our stand-in for the platform's HTML help viewer: a window with the table
// of contents of a compiled help file on the left and the chosen page on the
// right. It runs only in the help program (HelpViewerMain), never in the
// mug's process. The file is read once, after the window is up and says so;
// afterwards every page, style sheet and picture comes from memory. Each page
// is rewritten within bounds (HtmlPageRewrite) and checked again as Qt built
// it (DocumentBounds) before it is laid out; QTextBrowser runs no script;
// text from the file outside pages is shown as plain text only.

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "helpviewer/HelpBounds.h"
#include "helpviewer/HelpBundle.h"
#include "helpviewer/HtmlPageRewrite.h"

class QAction;
class QLabel;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class QSplitter;

namespace vintrel {

class HtmlHelpViewer : public QWidget {
    Q_OBJECT
public:
    explicit HtmlHelpViewer(QWidget* owner = nullptr);
    ~HtmlHelpViewer() override;

    // Says in the window that `file` is being read and reads it from the
    // event loop; Opened() follows once the pages are there or the reason
    // they are not.
    void OpenFile(const QString& file);
    bool IsOpening() const { return opening_; }

    // Shows the window in front, with the keyboard in the table of contents.
    // With `activate` false the window comes up in front without the
    // keyboard (the user has gone on typing elsewhere since asking).
    void ShowContents(bool activate = true);
    // A window shown without the keyboard takes it from now on.
    void AcceptKeyboard();

    // Shows a page by object name ("/page.htm"), scrolled to `fragment`.
    bool ShowTopic(const QString& objectName, const QString& fragment = {});
    // Follows a link as a click on it would: pages of the file here, web
    // pages and plain mail links on the desktop, everything else nowhere.
    void FollowLink(const QUrl& link);
    void GoBack();
    void GoForward();

    // Made with the window's contents, when the file is first read.
    QTreeWidget* ContentsTree() const { return tree_; }
    QTextBrowser* TopicView() const { return browser_; }
    QString CurrentTopic() const { return currentTopic_; }
    QString Title() const { return QString::fromStdString(bundle_.Title); }
    // The line under the page: where the link under the mouse leads, or why
    // a link was not followed.
    QString StatusText() const;
    // What went wrong last, or ChmError::None when the page on display is a
    // real page of the file.
    ChmError LastError() const { return lastError_; }

    // What a page refers to, relative to the page on display, from the file
    // only: a picture is always an image (a placeholder when missing).
    QVariant LoadResource(int type, const QUrl& name);

Q_SIGNALS:
    void Opened();
    // Before the file is read and before each page is built and laid out,
    // with the page's name: what was under way if the program dies.
    void Working(const QString& what);
    void Idle();
    // A read given up on still keeps a processor busy: whoever runs the
    // viewer ends it.
    void ReadRunaway();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Place {
        QString Object;
        QString Fragment;
    };

    // The window's contents: made once, after the bare window is on screen.
    void Build();
    // A read of the file under way on its own thread.
    struct PendingRead {
        std::mutex Mutex;
        std::condition_variable Finished;
        bool Done = false;
        std::atomic<int> Thread{0};  // the reading thread's id
        HelpBundle Bundle;
        std::string Inline;                   // to be read on this thread: no other one to be had
        bool Told = false;                    // the window already said the disk does not answer
        std::atomic<std::uint64_t> Parts{0};  // of the file, read so far
        std::uint64_t PartsSeen = 0;          // when last looked at
        std::chrono::milliseconds WorkedAtPart{0};
        std::chrono::milliseconds LastLook{0};
        std::chrono::milliseconds Blocked{0};  // seen waiting for the disk
    };
    // How long the first paint waits for a read, and how often one is asked
    // after.
    static constexpr std::chrono::milliseconds FirstPaintWait{150};
    static constexpr int ReadPoll = 20;

    void Read(const std::shared_ptr<PendingRead>& read);
    void Received(HelpBundle bundle);
    void Navigate(const Place& place, bool remember);
    bool Display(const Place& place);
    void ShowMessage(const QString& heading, const QString& text);
    void FillContents(const std::vector<ChmTocEntry>& entries, QTreeWidgetItem* parent);
    void SelectInContents(const Place& place);
    void ItemChosen(QTreeWidgetItem* item);
    void UpdateActions();
    const HelpObject* Object(const QString& name) const;
    std::optional<StyleSheetText> StyleSheet(std::string_view base, std::string_view link) const;

    HelpBounds bounds_;
    QString fileName_;
    bool opening_ = false;
    bool openedOk_ = false;
    std::shared_ptr<PendingRead> reading_;
    bool readTold_ = false;
    QElapsedTimer readClock_;
    // The help's own title, for the window once its first page is drawn.
    QString pendingTitle_;

    HelpBundle bundle_;
    QHash<QString, const HelpObject*> objects_;
    QHash<QString, QImage> pictures_;

    QString currentTopic_;
    ChmError lastError_ = ChmError::None;
    std::vector<Place> history_;
    std::size_t historyPos_ = 0;
    bool selecting_ = false;
    bool placed_ = false;

    QSplitter* splitter_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QTextBrowser* browser_ = nullptr;
    QAction* back_ = nullptr;
    QAction* forward_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace vintrel
