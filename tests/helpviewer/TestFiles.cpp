#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include "helpviewer/HelpProcess.h"
#include "helpviewer/HtmlHelpViewer.h"

namespace vintrel::test {

QString BuiltChm()
{
    return QStringLiteral(VINTREL_BUILT_CHM);
}

QString LinksChm()
{
    return QStringLiteral(VINTREL_LINKS_CHM);
}

QString HelpTextFile()
{
    return QStringLiteral(VINTREL_HELP_TEXT);
}

QString HelpProgram()
{
    return QStringLiteral(VINTREL_HELP_PROGRAM);
}

namespace {
// The tests do not run beside the program; the help they start is the
// help program of this build all the same.
const bool programSet = (SetHelpProgram(QStringLiteral(VINTREL_HELP_PROGRAM)), true);
}  // namespace

bool WaitUntilOpened(HtmlHelpViewer* viewer)
{
    const QDeadlineTimer deadline(15000);
    while (viewer->IsOpening() && !deadline.hasExpired()) QTest::qWait(5);
    return !viewer->IsOpening();
}

HtmlHelpViewer* OpenHelp(QWidget* owner, const QString& file)
{
    HtmlHelpViewer* viewer = owner ? owner->findChild<HtmlHelpViewer*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!viewer) viewer = new HtmlHelpViewer(owner);
    viewer->OpenFile(file);
    viewer->ShowContents();
    EXPECT_TRUE(WaitUntilOpened(viewer)) << file.toStdString();
    return viewer;
}

bool WaitUntilReady(HelpProcess* help)
{
    const QDeadlineTimer deadline(15000);
    bool ready = false;
    const auto connection = QObject::connect(help, &HelpProcess::Ready, [&ready] { ready = true; });
    while (!ready && help->IsRunning() && !deadline.hasExpired()) QTest::qWait(5);
    QObject::disconnect(connection);
    return ready;
}

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

namespace {

void Put32(QByteArray& b, qsizetype at, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>(v >> (8 * k));
}

void Put64(QByteArray& b, qsizetype at, std::uint64_t v)
{
    for (int k = 0; k < 8; ++k) b[at + k] = static_cast<char>(v >> (8 * k));
}

}  // namespace

QByteArray IndexLoopChm()
{
    constexpr qsizetype itsfLength = 0x60;
    constexpr qsizetype itspLength = 0x54;
    constexpr std::uint32_t blockLength = 0x1000;
    QByteArray b(itsfLength + itspLength + blockLength, '\0');

    b.replace(0, 4, "ITSF");
    Put32(b, 0x04, 3);
    Put32(b, 0x08, itsfLength);
    Put32(b, 0x0C, 1);
    Put32(b, 0x14, 0x409);
    Put64(b, 0x48, itsfLength);                // directory offset
    Put64(b, 0x50, itspLength + blockLength);  // directory length
    Put64(b, 0x58, itsfLength + itspLength + blockLength);

    const qsizetype itsp = itsfLength;
    b.replace(itsp, 4, "ITSP");
    Put32(b, itsp + 0x04, 1);
    Put32(b, itsp + 0x08, itspLength);
    Put32(b, itsp + 0x0C, 0x0A);
    Put32(b, itsp + 0x10, blockLength);
    Put32(b, itsp + 0x14, 2);
    Put32(b, itsp + 0x18, 2);
    Put32(b, itsp + 0x1C, 0);  // index root: block 0
    Put32(b, itsp + 0x20, 0);
    Put32(b, itsp + 0x24, 0xFFFFFFFF);
    Put32(b, itsp + 0x28, 1);  // one block
    Put32(b, itsp + 0x2C, 0xFFFFFFFF);
    Put32(b, itsp + 0x30, 0x409);

    // Block 0 is an index page whose only entry, "/", sends every lookup
    // back to block 0.
    const qsizetype block = itsp + itspLength;
    const char entry[] = {1, '/', 0};
    b.replace(block, 4, "PMGI");
    Put32(b, block + 4, blockLength - 8 - sizeof entry);
    b.replace(block + 8, sizeof entry, entry, sizeof entry);
    return b;
}

TempCurrentDir::TempCurrentDir() : previous_(QDir::currentPath())
{
    EXPECT_TRUE(dir_.isValid());
    EXPECT_TRUE(QDir::setCurrent(dir_.path()));
}

TempCurrentDir::~TempCurrentDir()
{
    QDir::setCurrent(previous_);
}

}  // namespace vintrel::test
