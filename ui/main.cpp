// Vintrel: estimates blood alcohol concentration and warns at the 0.08
// driving limit.
#include <QApplication>

#include "model/DrinkerProfile.h"
#include "platform/TerminationSignals.h"
#include "ui/Application.h"
#include "ui/HelpSystem.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"

int main(int, char** argv)
{
    // The program takes no command-line arguments, not even the toolkit's.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    vintrel::SetUpApplication(app);

    vintrel::DrinkerProfile profile;
    TForm1 form1(profile);
    // The other windows come after the mug, in this order; closing them only
    // hides them.
    TForm2 form2(profile, [&form1] { form1.CalcBloodAlcohol(); });
    form1.SetAdvancedWindow(&form2);
    TForm3 form3;
    vintrel::ConnectHelp(form1, form3);
    TForm4 form4(profile);
    form1.SetWarningWindow(&form4);

    vintrel::TerminationSignals termination;
    vintrel::TieShutdownTo(app, form1, termination);
    form1.show();
    return app.exec();
}
