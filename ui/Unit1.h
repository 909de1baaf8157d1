#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "model/DrinkerProfile.h"
#include "model/Estimate.h"
#include "platform/ImageForm.h"
#include "settings/SettingsStore.h"

class QFrame;
class QContextMenuEvent;
class QLabel;
class QMenu;
class QTextEdit;
class QTimer;
class TForm4;

namespace vintrel {
class CircleMark;
class EventLabel;
class Meter;
class SpinEdit;
}  // namespace vintrel

// TForm1, the calculator window: the mug. It carries the basic inputs, shows
// every recalculation, loads the settings while it is created and saves them
// when it closes.
class TForm1 : public vintrel::ImageForm, public vintrel::SettingsWindow {
    Q_OBJECT

public:
    // Creates the controls, then runs FormCreate (which loads the settings).
    explicit TForm1(vintrel::DrinkerProfile& profile, QWidget* parent = nullptr);
    ~TForm1() override;

    QFrame* Bevel1;
    QFrame* Bevel2;
    vintrel::CircleMark* MaleShape;
    vintrel::EventLabel* MaleLab;
    vintrel::CircleMark* FemaleShape;
    vintrel::EventLabel* FemaleLab;
    QLabel* BodyWeightLab;
    vintrel::SpinEdit* BodyWeightSpinEd;
    vintrel::CircleMark* PoundShape;
    vintrel::EventLabel* PoundLab;
    vintrel::CircleMark* KiloShape;
    vintrel::EventLabel* KiloLab;
    QLabel* NumDrinksLab;
    vintrel::SpinEdit* NumDrinksSpinEd;
    QLabel* NumHoursLab;
    vintrel::SpinEdit* NumHoursSpinEd;
    QLabel* BloodAlcoholLab;
    QLabel* BloodAlcoholPanel;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    std::array<QFrame*, 11> Shapes;  // Shape1..Shape11, the scale's tick marks
    vintrel::Meter* Meter1;
    QTextEdit* Memo1;
    vintrel::EventLabel* HelpLab;
    vintrel::EventLabel* AdvancedLab;
    vintrel::EventLabel* ExitLab;

    // The one place a recalculation reaches the screen; every input handler
    // of every window ends here.
    void CalcBloodAlcohol();
    // Runs `change` as one choice of the user, such as a drink preset that
    // writes two boxes: every recalculation in it reaches the screen, but the
    // warning rules see only the value it ends at.
    void AsOneChoice(const std::function<void()>& change);
    void MaleFemaleMouseDown();
    void PoundsKilosMouseDown();
    void SelectMale();
    void SelectFemale();
    void SelectPounds();
    void SelectKilos();
    void LabelGoRed(vintrel::EventLabel* label);
    void LabelGoBlack(vintrel::EventLabel* label);
    // The driving limit menu, made on first use: at `globalPos`, or under the
    // result when the keyboard asked for it.
    void ShowLimitMenu(const QPoint& globalPos);
    QMenu* LimitMenu();
    // The user chose a limit (thousandths, one of DrivingLimits).
    void ChooseDrivingLimit(int thousandths);
    // Shows the advanced window, not modal; keeps a showing warning in front.
    void ShowAbout();
    // The "Help" link.
    void ShowHelp();
    void ExitLabClick();
    void FormCreate();
    // Runs its steps on the first paint only.
    void FormPaint();
    void FormClose();

    // The other windows, created after this one. Until they are set every
    // rule that would touch them does nothing.
    void SetAdvancedWindow(QWidget* window) { advancedWindow_ = window; }
    void SetHelpWindow(QWidget* window) { helpWindow_ = window; }
    void SetWarningWindow(TForm4* window);
    QWidget* AdvancedWindow() const { return advancedWindow_; }
    QWidget* HelpWindow() const { return helpWindow_; }
    TForm4* WarningWindow() const;
    // What "Help" does; nothing until it is set.
    void SetShowHelp(std::function<void()> showHelp) { showHelp_ = std::move(showHelp); }

    vintrel::DrinkerProfile& Profile() { return profile_; }
    // The clock the hint counts down with; the system's unless a test sets one.
    void SetClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    // Wakes the hint when its text next changes with the clock, and no later
    // than a minute on, so that a clock set or a sleep of the machine is
    // caught up with soon.
    QTimer* HintTimer() const { return hintTimer_; }
    // Reads the clock again and brings the hint up to it.
    void RefreshHint();

    // The locale's decimal separator, as the model's number functions take it.
    const std::string& DecimalSeparator() const { return decimalSeparator_; }

    // Saves the settings unless this run has saved them already: however the
    // program ends (exit, window manager, signal, lost display), it saves
    // once, through this.
    void SaveSettingsOnce();
    // Saves the settings as they are now without ending anything (a logout
    // or session save); the run's end still saves once. Does nothing once
    // that has happened. Both write only what this run changed since its load
    // or its last save, merged into what the file holds then.
    void SaveSettings();
    bool SettingsSaved() const { return settingsSaved_; }

    // The settings store's view of the window.
    bool PositionKnown() const override;
    int Left() const override;
    QPoint Place() const;
    int Top() const override;
    void SetLeft(int left) override;
    void SetTop(int top) override;
    vintrel::BoxValue Box(vintrel::SpinBoxField field) const override;
    void SetBox(vintrel::SpinBoxField field, int value) override;

Q_SIGNALS:
    // The first paint has run its steps and the mug is about to reach the
    // screen.
    void FirstPainted();
    // The window has closed and saved; the program should end.
    void Closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Shows on the scale and the gauge where the profile's limit lies.
    void ShowDrivingLimit();
    void CreateControls();
    void ConnectHandlers();
    void ApplyWarningRules(const vintrel::EstimateResult& result);
    void ShowResult(const vintrel::EstimateResult& result);
    void ShowHint(double shown);
    void ShowFirstHint();
    void KeepReachable();
    vintrel::SpinEdit* BoxFor(vintrel::SpinBoxField field) const;

    vintrel::DrinkerProfile& profile_;
    std::string decimalSeparator_;
    QPointer<QWidget> advancedWindow_;
    QPointer<QWidget> helpWindow_;
    QPointer<QWidget> warningWindow_;
    // The user's changes after the first paint but before the warning window
    // exists: the first result over the limit, which would have opened it,
    // and the first one under the limit after that, which would have closed
    // it. The window is given both when it comes, so that a key pressed while
    // the program is still making its windows warns as any other key does.
    std::optional<vintrel::EstimateResult> heldOpening_;
    std::optional<vintrel::EstimateResult> heldClosing_;
    std::function<void()> showHelp_;
    // Inside AsOneChoice: how deep, and the last result the warning rules
    // have yet to see.
    int choiceDepth_ = 0;
    std::optional<vintrel::EstimateResult> choiceResult_;
    bool firstPaintDone_ = false;
    bool hintShown_ = false;  // from right after the first paint
    // The value the hint is about, and when the display took it: the hint's
    // times count from then.
    std::optional<double> hintValue_;
    QDateTime hintTaken_;
    QTimer* hintTimer_ = nullptr;
    QMenu* limitMenu_ = nullptr;
    std::function<QDateTime()> clock_ = [] { return QDateTime::currentDateTime(); };
    bool settingsSaved_ = false;
    // What the load at creation, then each save, left: a save writes only what changed since.
    vintrel::LoadedSettings loadedSettings_;
};
