#pragma once

class QApplication;
class TForm1;

namespace vintrel {

class TerminationSignals;

// Names the program and gives it its icon and fonts.
void SetUpApplication(QApplication& app);

// However the run is asked to end (the window's own close, the desktop
// session ending, a polite termination signal, the event loop quitting) the
// calculator window saves once and the program ends.
void TieShutdownTo(QApplication& app, TForm1& form, TerminationSignals& termination);

}  // namespace vintrel
