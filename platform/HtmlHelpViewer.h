#pragma once

// Our stand-in for the platform's HTML help viewer: a window with the table
// of contents of a compiled help file on the left and the chosen page on the
// right. Pages are plain HTML rendered by QTextBrowser, which runs no script;
// pictures and style sheets come only from inside the file; a link to an
// outside address opens in the desktop's default program when clicked.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

#include "platform/ChmFile.h"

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
    // Pages larger than this are not rendered: QTextBrowser would take too long.
    static constexpr qsizetype MaxPageBytes = 2 * 1024 * 1024;

    explicit HtmlHelpViewer(QWidget* owner = nullptr, ChmLimits limits = {});
    ~HtmlHelpViewer() override;

    // Reads `file` and fills the table of contents, then shows the file's
    // first page. A file that cannot be read leaves a message in the window.
    ChmError OpenFile(const QString& file);
    // Whether `file` differs from what the window holds (another file, a
    // changed one, or the last attempt failed).
    bool NeedsOpening(const QString& file) const;

    // Shows the window in front, with the keyboard in the table of contents.
    void ShowContents();

    // Shows a page by object name ("/page.htm"), scrolled to `fragment`.
    bool ShowTopic(const QString& objectName, const QString& fragment = {});
    // Follows a link as a click on it would.
    void FollowLink(const QUrl& link);
    void GoBack();
    void GoForward();

    const ChmFile& File() const { return chm_; }
    QTreeWidget* ContentsTree() const { return tree_; }
    QTextBrowser* TopicView() const { return browser_; }
    QString CurrentTopic() const { return currentTopic_; }
    // The line under the page: where the link under the mouse leads, or why
    // a link was not followed.
    QString StatusText() const;
    // What went wrong last, or ChmError::None when the page on display is a
    // real page of the file.
    ChmError LastError() const { return lastError_; }

    // The object a page refers to, relative to the page on display, read
    // from the file; empty for anything outside it.
    QByteArray LoadResource(int type, const QUrl& name);

private:
    struct Place {
        QString Object;
        QString Fragment;
    };

    void Navigate(const Place& place, bool remember);
    bool Display(const Place& place);
    void ShowMessage(const QString& heading, const QString& text);
    void FillContents(const std::vector<ChmTocEntry>& entries, QTreeWidgetItem* parent);
    void SelectInContents(const Place& place);
    void ItemChosen(QTreeWidgetItem* item);
    void UpdateActions();
    ChmError ReadObject(const QString& name, qsizetype maxBytes, QByteArray& bytes);

    ChmFile chm_;
    QString openedPath_;
    qint64 openedSize_ = -1;
    QDateTime openedModified_;
    bool openedOk_ = false;

    QHash<QString, QByteArray> cache_;
    qsizetype cacheBytes_ = 0;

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

// The platform call that shows a help file at its table of contents, owned
// by `owner`: one viewer per owner, made on first use and shown again (and
// re-read if the file changed) later. `file` is resolved against the current
// folder. Returns the viewer.
HtmlHelpViewer* HtmlHelpDisplayToc(QWidget* owner, const QString& file);

}  // namespace vintrel
