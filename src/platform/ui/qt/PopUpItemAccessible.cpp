/*
 * Answers a screen reader's questions about one menu item, keeping just a guarded widget pointer
 * and an index. Title, selection and enabled state are looked up afresh through button(), so a
 * deleted widget or a shortened item list makes the item invalid. The window and rectangle come
 * from the button widget's own accessible interface.
 */
#include "platform/ui/qt/PopUpItemAccessible.h"

#include "platform/ui/controls/PopUpButton.h"
#include "platform/ui/qt/MirrorWidgets.h"
#include "platform/ui/qt/QtConvert.h"

namespace platform::ui::qt {

PopUpItemAccessible::PopUpItemAccessible(QWidget* button, int index) : widget_(button), index_(index) {}

// Null once the widget is gone, when it mirrors no view, or when the linked view is not a pop-up
// button.
std::shared_ptr<PopUpButton> PopUpItemAccessible::button() const {
    auto* link = dynamic_cast<ViewLink*>(widget_.data());
    return link ? std::dynamic_pointer_cast<PopUpButton>(link->linkedView()) : nullptr;
}

bool PopUpItemAccessible::isValid() const {
    auto b = button();
    // The sign is tested before the cast, since -1 would become a huge unsigned number.
    return b && index_ >= 0 && static_cast<std::size_t>(index_) < b->numberOfItems();
}

QWindow* PopUpItemAccessible::window() const {
    QAccessibleInterface* p = parent();
    return p ? p->window() : nullptr;
}

QAccessibleInterface* PopUpItemAccessible::parent() const {
    return widget_ ? QAccessible::queryAccessibleInterface(widget_.data()) : nullptr;
}

QString PopUpItemAccessible::text(QAccessible::Text t) const {
    if (t != QAccessible::Name || !isValid()) return {};
    return toQString(button()->itemTitles()[static_cast<std::size_t>(index_)]);
}

QRect PopUpItemAccessible::rect() const {
    QAccessibleInterface* p = parent();
    return p ? p->rect() : QRect();
}

QAccessible::State PopUpItemAccessible::state() const {
    QAccessible::State s;
    auto b = button();
    if (!b || !isValid()) {
        s.invalid = true;
        return s;
    }
    s.selectable = true;
    s.selected = b->selectedIndex() == index_;
    s.disabled = !b->isEffectivelyEnabled();
    return s;
}

void* PopUpItemAccessible::interface_cast(QAccessible::InterfaceType t) {
    return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList PopUpItemAccessible::actionNames() const {
    auto b = button();
    if (!b || !isValid() || !b->isEffectivelyEnabled()) return {};
    return {QAccessibleActionInterface::pressAction()};
}

void PopUpItemAccessible::doAction(const QString& actionName) {
    // An invalid or disabled item offers no actions, so this test also guards the dereference of
    // button() below.
    if (!actionNames().contains(actionName)) return;
    button()->choose(index_);
}

}  // namespace platform::ui::qt
