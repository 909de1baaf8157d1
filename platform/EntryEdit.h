#pragma once

#include <QChar>
#include <QLineEdit>
#include <QString>
#include <functional>

namespace vintrel {

// A single-line entry box whose length limit and key filter apply to the
// user only. Typing and pasting never leave more than InputLimit() characters,
// or more than the text already held; what does not fit is cut. Text the
// program writes is never cut, so a longer stored value still shows in full.
// Typed characters pass through the key filter first; pasted and dropped text
// does not.
//
// Write the box's text with SetProgramText: QLineEdit::setText cuts to the
// current limit.
class EntryEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit EntryEdit(QWidget* parent = nullptr);

    // 0 means no limit.
    void SetInputLimit(int limit);
    int InputLimit() const { return inputLimit_; }

    // Replaces the text as the program; the same text is no change.
    void SetProgramText(const QString& text);

    // Sees each typed character and may change it, or set it to a null QChar
    // to discard it.
    using KeyFilter = std::function<void(QChar&)>;
    void SetKeyFilter(KeyFilter filter) { keyFilter_ = std::move(filter); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // The user's limit, or the length of a longer text the program wrote.
    int AllowedLength(int textLength) const;
    void FitLengthLimit();
    QString Filtered(const QString& typed) const;

    int inputLimit_ = 0;
    KeyFilter keyFilter_;
};

}  // namespace vintrel
