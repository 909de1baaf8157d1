#pragma once

namespace vintrel {

// The windows are laid out for Arial and the Windows dialog fonts. Make those
// family names resolve to a metric-compatible family so text fits where the
// layout puts it. Call once, after the application object exists.
void InstallFontSubstitutes();

}  // namespace vintrel
