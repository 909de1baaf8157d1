#include "platform/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace vintrel {

namespace {

// The installed family's own spelling of `family`, or nothing if it is not
// installed. Substitution tables keep names in lower case.
QString InstalledName(const QString& family)
{
    // The set of installed families does not change while the program runs.
    static const QStringList installed = QFontDatabase::families();
    for (const QString& name : installed)
        if (name.compare(family, Qt::CaseInsensitive) == 0) return name;
    return {};
}

}  // namespace

void InstallFontSubstitutes()
{
    // Liberation Sans has Arial's advance widths, so labels keep their size.
    static const char* const laidOutFor[] = {"Arial", "MS Shell Dlg 2", "MS Shell Dlg", "MS Sans Serif"};
    for (const char* family : laidOutFor)
        QFont::insertSubstitution(QString::fromLatin1(family), QStringLiteral("Liberation Sans"));
}

QFont LayoutFont(const QString& family, int pixels, bool bold, bool underline)
{
    QFont font(family);
    const QStringList substitutes = QFont::substitutes(family);
    if (!substitutes.isEmpty() && InstalledName(family).isEmpty()) {
        const QString substitute = InstalledName(substitutes.front());
        if (!substitute.isEmpty()) font.setFamily(substitute);
    }
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

}  // namespace vintrel
