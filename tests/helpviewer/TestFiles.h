#pragma once

// Files the help tests work on: the real vintrel.chm from the build, a
// test file with awkward links, damaged copies, and folders to run in.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>

class QWidget;

namespace vintrel {
class HelpProcess;
class HtmlHelpViewer;
}  // namespace vintrel

namespace vintrel::test {

QString BuiltChm();      // build*/ui/vintrel.chm
QString LinksChm();      // the test file with awkward links
QString HelpTextFile();  // assets/help.txt in the sources

QByteArray ReadBytes(const QString& path);
// The help program of this build.
QString HelpProgram();
void WriteBytes(const QString& path, const QByteArray& bytes);

// A compiled help file whose index page names itself as its child: chmlib
// follows it for ever.
QByteArray IndexLoopChm();

// A viewer in this process owned by `owner` (made on first use), reading
// `file`; waits (up to 15 s) until it has been read.
HtmlHelpViewer* OpenHelp(QWidget* owner, const QString& file);
// Waits (up to 15 s) until the help program has shown its first page or
// message; false if it did not, or ended.
bool WaitUntilReady(HelpProcess* help);
// Waits (up to 15 s) until `viewer` has read its file.
bool WaitUntilOpened(HtmlHelpViewer* viewer);

// A temporary folder that is the current folder while this lives.
class TempCurrentDir {
public:
    TempCurrentDir();
    ~TempCurrentDir();
    TempCurrentDir(const TempCurrentDir&) = delete;
    TempCurrentDir& operator=(const TempCurrentDir&) = delete;

    QString Path() const { return dir_.path(); }
    QString FilePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QString previous_;
};

}  // namespace vintrel::test
