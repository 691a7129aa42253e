#pragma once
// The accessibility of the presenter's widgets, read from the in-memory
// tree: the role, name, value, description and state of each widget come
// from its view, and a press goes to the view, so a screen reader sees
// exactly what the toolkit describes. A secure field has no value.

#include <QAccessibleWidget>

namespace platform::ui::qt {

class TreeAccessible : public QAccessibleWidget {
public:
    explicit TreeAccessible(QWidget* widget);

    QAccessible::Role role() const override;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

    // Installs the factory that makes these for the presenter's widgets.
    static void install();
};

}  // namespace platform::ui::qt
