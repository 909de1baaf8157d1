// Vintrel: estimates blood alcohol concentration and warns at the 0.08
// driving limit.
#include <QApplication>

#include "model/DrinkerProfile.h"
#include "platform/FontPreload.h"
#include "platform/RunAtExit.h"
#include "platform/SessionBusPreconnect.h"
#include "platform/TerminationSignals.h"
#include "ui/Application.h"
#include "ui/Unit1.h"

int main(int, char** argv)
{
    // The program takes no command-line arguments, not even the toolkit's.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    // The font configuration loads on a second core while the toolkit
    // connects to the display, and the session bus answers while the mug
    // loads its fonts.
    vintrel::FontPreload fonts;
    vintrel::ChooseWindowSystem();
    QApplication app(qtArgc, qtArgv);
    vintrel::SessionBusPreconnect bus;
    fonts.Wait();
    vintrel::SetUpApplication(app);

    vintrel::DrinkerProfile profile;
    TForm1 form1(profile);
    // The other windows come after the mug, in their fixed order, and live
    // until the end; closing them only hides them.
    vintrel::LaterWindows later;
    vintrel::CreateAfterFirstPaint(form1, later);

    vintrel::TerminationSignals termination;
    vintrel::TieShutdownTo(app, form1, termination);
    // A lost connection to the X server ends the program inside the toolkit,
    // through exit(): the run's inputs are saved there too.
    vintrel::RunAtExit saveOnLostDisplay([&form1] { form1.SaveSettingsOnce(); });
    form1.show();
    return app.exec();
}
