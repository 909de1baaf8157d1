// Vintrel: estimates blood alcohol concentration and warns at the 0.08
// driving limit.
#include <QApplication>
#include <memory>

#include "model/DrinkerProfile.h"
#include "platform/FontPreload.h"
#include "platform/SessionBusPreconnect.h"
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
    // The other windows come after the mug, in this order, and live until
    // the end; closing them only hides them. Nothing the mug's first paint
    // does not need runs before it, so they are made right after it. Until
    // then every rule that would touch them does nothing, as while the mug is
    // being created.
    std::unique_ptr<TForm2> form2;
    std::unique_ptr<TForm3> form3;
    std::unique_ptr<TForm4> form4;
    QObject::connect(
        &form1, &TForm1::FirstPainted, &app,
        [&] {
            form2 = std::make_unique<TForm2>(profile, [&form1] { form1.CalcBloodAlcohol(); });
            form1.SetAdvancedWindow(form2.get());
            form3 = std::make_unique<TForm3>();
            vintrel::ConnectHelp(form1, *form3);
            form4 = std::make_unique<TForm4>(profile);
            form1.SetWarningWindow(form4.get());
            vintrel::SetProgramIcon();
        },
        Qt::QueuedConnection);

    vintrel::TerminationSignals termination;
    vintrel::TieShutdownTo(app, form1, termination);
    form1.show();
    return app.exec();
}
