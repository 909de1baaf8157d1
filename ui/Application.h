#pragma once

class QApplication;
class TForm1;

namespace vintrel {

class TerminationSignals;

// Names the program and gives it its fonts.
void SetUpApplication(QApplication& app);

// Gives every window of the program its icon. Decoding the icon's sizes is
// not needed for the mug's first paint, so it comes after it.
void SetProgramIcon();

// However the run is asked to end (the window's own close, the desktop
// session ending, a polite termination signal, the event loop quitting) the
// calculator window saves once and the program ends.
void TieShutdownTo(QApplication& app, TForm1& form, TerminationSignals& termination);

}  // namespace vintrel
