#pragma once

#include <QFont>
#include <QString>

namespace vintrel {

// The windows are laid out for Arial and the Windows dialog fonts. Make those
// family names resolve to a metric-compatible family so text fits where the
// layout puts it. Call once, after the application object exists.
void InstallFontSubstitutes();

// `family` at `pixels` pixels, as a window was laid out with it. Where the
// family is not installed but its substitute is, the font names the
// substitute instead: asked for a missing family, the toolkit has fontconfig
// rank every installed font before it ever tries a substitute, one of the
// slowest steps of showing the first text. Where the family is installed
// (Arial on Windows), the font names it.
QFont LayoutFont(const QString& family, int pixels, bool bold = false, bool underline = false);

}  // namespace vintrel
