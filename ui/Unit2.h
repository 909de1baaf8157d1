#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "model/DrinkerProfile.h"
#include "model/Drinks.h"

class QButtonGroup;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QUrl;

namespace vintrel {
class CircleMark;
class EntryEdit;
class EventLabel;
class SpinEdit;
}  // namespace vintrel

// The advanced settings window: height and its unit, age, and the size and
// strength of one drink, plus the About page. Not modal; every change here
// goes straight to the calculator through CalcBloodAlcohol. Created once and
// only hidden by its close box.
class TForm2 : public QWidget {
    Q_OBJECT

public:
    enum class Pages { Both, AdvancedOnly };

    // Pages::AdvancedOnly leaves the About page to BuildAboutPage(), for a
    // program that makes the window in two short steps; the window is shown
    // only once it has both.
    TForm2(vintrel::DrinkerProfile& profile, std::function<void()> calcBloodAlcohol, Pages pages = Pages::Both,
           QWidget* parent = nullptr);
    ~TForm2() override;

    // Fills the About page; once only.
    void BuildAboutPage();

    // How the mug takes a change that recalculates more than once as one
    // choice (TForm1::AsOneChoice); without it each recalculation stands alone.
    void SetOneChoice(std::function<void(const std::function<void()>&)> oneChoice)
    {
        oneChoice_ = std::move(oneChoice);
    }

    // Runs on every show of the window, before it appears.
    void FormShow();

    void SelectInches();
    void SelectCentimeters();
    void HeightSpinEdChange();
    void AgeSpinEdChange();
    void InchesCentimetersMouseDown(Qt::MouseButton button);
    void DrinkRadGroupClick();
    void OuncesPerDrinkEdChange();
    void PercentAlcoholEdChange();
    // Applied to each character typed into either drink box; a null QChar
    // means the box receives nothing.
    void CheckKey(QChar& key);
    void SendEmail1Execute();
    void GoToHomePage1Execute();
    void LabelGoRedExecute(vintrel::EventLabel* label);
    void LabelGoNavyExecute(vintrel::EventLabel* label);
    // Hands the address to the desktop's default handler; the outcome is
    // deliberately ignored.
    void GoBrowser(const QUrl& address);

    // The row of DrinkRadGroup that is marked, or -1.
    int DrinkRadGroupItemIndex() const;

    QTabWidget* PageControl1 = nullptr;
    QWidget* AdvancedSheet = nullptr;
    QWidget* Sheet2 = nullptr;

    QGroupBox* AdvancedBox = nullptr;
    QLabel* HeightLab = nullptr;
    vintrel::SpinEdit* HeightSpinEd = nullptr;
    vintrel::CircleMark* InchesShape = nullptr;
    vintrel::EventLabel* InchLab = nullptr;
    vintrel::CircleMark* CentimetersShape = nullptr;
    vintrel::EventLabel* CentimeterLab = nullptr;
    QLabel* AgeLab = nullptr;
    vintrel::SpinEdit* AgeSpinEd = nullptr;
    QLabel* YearsLab = nullptr;
    QGroupBox* DrinksBox = nullptr;
    QGroupBox* DrinkRadGroup = nullptr;
    QRadioButton* DrinkRadButtons[vintrel::DrinkPresets.size()] = {};
    QLabel* OuncesLab1 = nullptr;
    QLabel* OuncesLab2 = nullptr;
    vintrel::EntryEdit* OuncesPerDrinkEd = nullptr;
    QLabel* PercentAlcoholLab1 = nullptr;
    QLabel* PercentAlcoholLab2 = nullptr;
    vintrel::EntryEdit* PercentAlcoholEd = nullptr;
    QLabel* Label4 = nullptr;

    QGroupBox* AboutBox = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Label1 = nullptr;
    vintrel::EventLabel* email = nullptr;
    vintrel::EventLabel* webaddress = nullptr;
    QPushButton* SendEmailButton = nullptr;
    QPushButton* GoToHomePageButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The drink rules' view of one of the entry boxes.
    class DrinkBox final : public vintrel::EntryBox {
    public:
        explicit DrinkBox(vintrel::EntryEdit* edit) : edit_(edit) {}
        std::string Text() const override;
        void SetText(const std::string& text) override;

    private:
        vintrel::EntryEdit* edit_;
    };

    void BuildAdvancedPage();
    void CalcBloodAlcohol();

    vintrel::DrinkerProfile& profile_;
    std::function<void()> calcBloodAlcohol_;
    std::function<void(const std::function<void()>&)> oneChoice_;
    QButtonGroup* drinkButtons_ = nullptr;
    std::unique_ptr<DrinkBox> ouncesBox_;
    std::unique_ptr<DrinkBox> percentBox_;
    std::unique_ptr<vintrel::DrinkEntry> drinkEntry_;
    bool placed_ = false;
};
