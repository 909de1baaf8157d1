#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class QApplication;
class TForm1;
class TForm2;
class TForm3;
class TForm4;

namespace vintrel {

class DecodedPictures;
class TerminationSignals;

// Before the application object exists: picks the window system. The mug is a
// shaped window that reopens where it was left, and native Wayland lets no
// program place its windows, so X11 is preferred (through XWayland on a
// Wayland desktop), with native Wayland as the fallback where there is no X
// server; without a named X display native Wayland is tried first, so a
// user without an X server sees no X11 warnings. A platform the user chose
// explicitly is kept.
void ChooseWindowSystem();

// Names the program and gives it its fonts.
void SetUpApplication(QApplication& app);

// Gives every window of the program its icon. Decoding the icon's sizes is
// not needed for the mug's first paint, so it comes after it.
void SetProgramIcon();

// Work done one piece per turn of the event loop, in order, each piece only
// after the input already waiting has been served: a key pressed while the
// program is still setting itself up is answered at once, not after all of it.
class StepByStep : public QObject {
    Q_OBJECT

public:
    explicit StepByStep(QObject* parent = nullptr) : QObject(parent) {}

    void Add(std::function<void()> step) { steps_.push_back(std::move(step)); }
    // The first step runs on the next turn of the event loop.
    void Start();
    bool Finished() const { return next_ >= steps_.size(); }

Q_SIGNALS:
    // After each step, with its place in the order, from 0.
    void Stepped(int index);

private:
    void RunNext();

    std::vector<std::function<void()>> steps_;
    size_t next_ = 0;
    bool started_ = false;
};

// The windows made after the mug, alive until the program ends.
struct LaterWindows {
    LaterWindows();
    ~LaterWindows();

    std::unique_ptr<TForm2> form2;
    std::unique_ptr<TForm3> form3;
    std::unique_ptr<TForm4> form4;
    // The windows' pictures, each decoded a step ahead of its window.
    std::unique_ptr<DecodedPictures> pictures;
    StepByStep steps;
};

// Once the mug has painted for the first time, makes the advanced, help text
// and warning windows, in that order, and then the program icon, one step at
// a time, none of them long (nothing the first paint does not need runs
// before it): the advanced window takes one step per page, and a picture is
// decoded a step before the window that shows it. Until a
// window exists every rule that would touch it does nothing, as while the
// mug is being created.
void CreateAfterFirstPaint(TForm1& form1, LaterWindows& windows);

// However the run ends (the window's own close, the desktop session ending, a
// polite termination signal, the event loop quitting) the calculator window
// saves once and the program ends. The session manager's request to commit
// data before a logout saves too, but ends nothing: the logout may be
// cancelled, and what changes after it is saved when the run does end.
void TieShutdownTo(QApplication& app, TForm1& form, TerminationSignals& termination);

}  // namespace vintrel
