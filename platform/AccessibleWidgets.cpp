#include "platform/AccessibleWidgets.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "platform/CircleMark.h"
#include "platform/EventLabel.h"

namespace vintrel {

namespace {

QString PressAction()
{
    return QAccessibleActionInterface::pressAction();
}

class CircleMarkAccessible : public QAccessibleWidget {
public:
    explicit CircleMarkAccessible(CircleMark* mark) : QAccessibleWidget(mark, QAccessible::RadioButton) {}

    CircleMark* Mark() const { return static_cast<CircleMark*>(widget()); }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = Mark()->IsFilled();
        return s;
    }

    QStringList actionNames() const override { return {PressAction()}; }

    void doAction(const QString& actionName) override
    {
        if (actionName == PressAction()) Mark()->Press();
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

class EventLabelAccessible : public QAccessibleWidget {
public:
    explicit EventLabelAccessible(EventLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    EventLabel* Label() const { return static_cast<EventLabel*>(widget()); }

    QAccessible::Role role() const override
    {
        return Label()->IsLink() ? QAccessible::Link : QAccessible::StaticText;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString name = Label()->accessibleName();
            return name.isEmpty() ? Label()->text() : name;
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (Label()->IsLink()) s.linked = true;
        else s.readOnly = true;
        return s;
    }

    QStringList actionNames() const override
    {
        return Label()->IsLink() ? QStringList{PressAction()} : QStringList{};
    }

    void doAction(const QString& actionName) override
    {
        if (Label()->IsLink() && actionName == PressAction()) Label()->Activate();
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* Factory(const QString&, QObject* object)
{
    if (auto* mark = qobject_cast<CircleMark*>(object)) return new CircleMarkAccessible(mark);
    if (auto* label = qobject_cast<EventLabel*>(object)) return new EventLabelAccessible(label);
    return nullptr;
}

}  // namespace

void InstallAccessibleWidgets()
{
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

}  // namespace vintrel
