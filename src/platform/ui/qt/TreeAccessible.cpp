#include "platform/ui/qt/TreeAccessible.h"

#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Control.h"
#include "platform/ui/qt/MirrorWidgets.h"
#include "platform/ui/qt/QtConvert.h"

#include <QAccessible>

#include <mutex>

namespace platform::ui::qt {
namespace {

QAccessible::Role roleOf(AccessibilityRole r) {
    switch (r) {
        case AccessibilityRole::Group: return QAccessible::Grouping;
        case AccessibilityRole::Window: return QAccessible::Window;
        case AccessibilityRole::Sheet:
        case AccessibilityRole::Dialog: return QAccessible::Dialog;
        case AccessibilityRole::Button: return QAccessible::Button;
        case AccessibilityRole::CheckBox: return QAccessible::CheckBox;
        case AccessibilityRole::RadioButton: return QAccessible::RadioButton;
        case AccessibilityRole::RadioGroup: return QAccessible::Grouping;
        case AccessibilityRole::PopUpButton: return QAccessible::ComboBox;
        case AccessibilityRole::StaticText: return QAccessible::StaticText;
        case AccessibilityRole::TextField:
        case AccessibilityRole::SecureTextField: return QAccessible::EditableText;
        case AccessibilityRole::TextArea: return QAccessible::Document;
        case AccessibilityRole::Image: return QAccessible::Graphic;
        case AccessibilityRole::ProgressIndicator: return QAccessible::ProgressBar;
        case AccessibilityRole::BusyIndicator: return QAccessible::Animation;
        case AccessibilityRole::Table: return QAccessible::Table;
        case AccessibilityRole::Outline: return QAccessible::Tree;
        case AccessibilityRole::Row: return QAccessible::Row;
        case AccessibilityRole::Cell: return QAccessible::Cell;
        case AccessibilityRole::List: return QAccessible::List;
        case AccessibilityRole::ScrollArea: return QAccessible::Pane;
        case AccessibilityRole::Link: return QAccessible::Link;
        case AccessibilityRole::Menu: return QAccessible::PopupMenu;
        case AccessibilityRole::MenuItem: return QAccessible::MenuItem;
    }
    return QAccessible::Grouping;
}

std::shared_ptr<View> viewOf(QObject* object) {
    auto* link = dynamic_cast<ViewLink*>(object);
    return link ? link->linkedView() : nullptr;
}

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (dynamic_cast<ViewLink*>(object) || qobject_cast<MirrorWindow*>(object))
        return new TreeAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

TreeAccessible::TreeAccessible(QWidget* widget) : QAccessibleWidget(widget) {}

QAccessible::Role TreeAccessible::role() const {
    if (qobject_cast<MirrorWindow*>(object())) return QAccessible::Window;
    auto view = viewOf(object());
    return view ? roleOf(view->accessibilityRole()) : QAccessible::NoRole;
}

QString TreeAccessible::text(QAccessible::Text t) const {
    if (auto* mw = qobject_cast<MirrorWindow*>(object())) {
        auto w = mw->window();
        if (!w || t != QAccessible::Name) return {};
        return toQString(w->accessibilityLabel().empty() ? w->title() : w->accessibilityLabel());
    }
    auto view = viewOf(object());
    if (!view) return {};
    switch (t) {
        case QAccessible::Name: return toQString(view->accessibilityName());
        case QAccessible::Value: return toQString(view->accessibilityValue());
        case QAccessible::Description:
        case QAccessible::Help: return toQString(view->accessibilityHelp());
        default: return {};
    }
}

QAccessible::State TreeAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    if (auto* mw = qobject_cast<MirrorWindow*>(object())) {
        auto w = mw->window();
        if (w && w->accessibilityElement() == std::optional<bool>(false)) s.invisible = true;
        return s;
    }
    auto view = viewOf(object());
    if (!view) return s;
    if (!view->isAccessibilityElement()) s.invisible = true;
    if (auto* c = dynamic_cast<Control*>(view.get())) s.disabled = !c->isEffectivelyEnabled();
    if (auto* b = dynamic_cast<Button*>(view.get())) {
        s.checkable = b->buttonType() == ButtonType::Switch || b->buttonType() == ButtonType::Radio;
        s.checked = s.checkable && b->state() == ControlState::On;
    }
    if (view->accessibilityRole() == AccessibilityRole::SecureTextField) s.passwordEdit = true;
    return s;
}

QStringList TreeAccessible::actionNames() const {
    auto view = viewOf(object());
    if (!view) return {};
    switch (view->accessibilityRole()) {
        case AccessibilityRole::Button:
        case AccessibilityRole::CheckBox:
        case AccessibilityRole::RadioButton:
        case AccessibilityRole::Link:
        case AccessibilityRole::PopUpButton: return {QAccessibleActionInterface::pressAction()};
        default: return {};
    }
}

void TreeAccessible::doAction(const QString& actionName) {
    if (actionName != QAccessibleActionInterface::pressAction()) return;
    if (auto view = viewOf(object())) view->accessibilityPerformPress();
}

void TreeAccessible::install() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(&factory); });
}

}  // namespace platform::ui::qt
