#include "platform/EntryEdit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <algorithm>
#include <utility>

namespace vintrel {

namespace {

// QLineEdit's own limit when none is set.
constexpr int NoLimit = 32767;

// Whether the key press would insert its text, by QLineEdit's own test:
// Ctrl and Ctrl+Shift chords are shortcuts, control characters are not text.
bool InsertsText(const QKeyEvent* event)
{
    const QString text = event->text();
    if (text.isEmpty()) return false;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier)) return false;
    return text.at(0).category() != QChar::Other_Control;
}

}  // namespace

EntryEdit::EntryEdit(QWidget* parent) : QLineEdit(parent)
{
    // Connected before any user of the box, so the limit is right again by
    // the time anyone reacts to the change.
    connect(this, &QLineEdit::textChanged, this, &EntryEdit::FitLengthLimit);
}

void EntryEdit::SetInputLimit(int limit)
{
    inputLimit_ = std::max(0, limit);
    FitLengthLimit();
}

int EntryEdit::AllowedLength(int textLength) const
{
    if (inputLimit_ == 0) return NoLimit;
    return std::max(inputLimit_, textLength);
}

void EntryEdit::SetProgramText(const QString& text)
{
    if (text == this->text()) return;
    // QLineEdit cuts whatever it is given to its limit, so widen the limit
    // first; a narrower one would cut the old text and fire a change of its own.
    const int needed = AllowedLength(static_cast<int>(std::max(text.size(), this->text().size())));
    if (needed > maxLength()) setMaxLength(needed);
    setText(text);
}

void EntryEdit::FitLengthLimit()
{
    // Once the text is back within the user's limit, so is the box: after a
    // program-written "100.0" the user may delete but not add.
    const int allowed = AllowedLength(static_cast<int>(text().size()));
    if (allowed >= maxLength()) {
        if (allowed > maxLength()) setMaxLength(allowed);
        return;
    }
    // setMaxLength re-sets the unchanged text, which moves the cursor to the end.
    const int cursor = cursorPosition();
    setMaxLength(allowed);
    setCursorPosition(cursor);
}

QString EntryEdit::Filtered(const QString& typed) const
{
    if (!keyFilter_) return typed;
    QString kept;
    for (QChar c : typed) {
        keyFilter_(c);
        if (!c.isNull()) kept += c;
    }
    return kept;
}

void EntryEdit::keyPressEvent(QKeyEvent* event)
{
    if (!keyFilter_ || !InsertsText(event)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QString kept = Filtered(event->text());
    if (kept.isEmpty()) {
        event->accept();
        return;
    }
    if (kept == event->text()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // A character the filter turned into another is typed as that one.
    const int key = kept.size() == 1 && kept.at(0).unicode() < 0x7f ? kept.at(0).toUpper().unicode() : event->key();
    QKeyEvent replaced(event->type(), key, event->modifiers(), kept, event->isAutoRepeat(),
                       static_cast<quint16>(event->count()));
    QLineEdit::keyPressEvent(&replaced);
    event->setAccepted(replaced.isAccepted());
}

void EntryEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // Text composed by an input method is typed text too.
    const QString kept = Filtered(event->commitString());
    if (kept == event->commitString()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent replaced(event->preeditString(), event->attributes());
    replaced.setCommitString(kept, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&replaced);
    event->setAccepted(replaced.isAccepted());
}

}  // namespace vintrel
