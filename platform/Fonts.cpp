#include "platform/Fonts.h"

#include <QFont>
#include <QString>

namespace vintrel {

void InstallFontSubstitutes()
{
    // Liberation Sans has Arial's advance widths, so labels keep their size.
    static const char* const laidOutFor[] = {"Arial", "MS Shell Dlg 2", "MS Shell Dlg", "MS Sans Serif"};
    for (const char* family : laidOutFor)
        QFont::insertSubstitution(QString::fromLatin1(family), QStringLiteral("Liberation Sans"));
}

}  // namespace vintrel
