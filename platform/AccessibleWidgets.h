#pragma once

namespace vintrel {

// Teaches the accessibility layer what the drawn controls of this library
// are: a circle mark is a radio button, a link label is a link, a meter is a
// progress bar, a decoration is filler, a shaped window is a window. The widgets
// call it themselves; calling it again does nothing.
void InstallAccessibleWidgets();

}  // namespace vintrel
