/*
 * Presents the view tree to Qt's accessibility layer. install() registers a factory that picks an
 * interface for the application, a text widget, another widget linked to a view, or a window. An
 * interface keeps no copy of what it reports: it looks up its Window or View at each call and
 * translates role, text, state and values from there. A pop-up button's items have no widgets, so
 * interfaces for them are made on demand, follow the widget's own children and are deleted with
 * this object. Actions run the other way, from Qt to the view, and only those that actionNames()
 * lists are carried out.
 */
#include "platform/ui/qt/TreeAccessible.h"

#include "platform/ui/AccessibilityStepping.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/CollectionView.h"
#include "platform/ui/controls/Control.h"
#include "platform/ui/controls/OutlineView.h"
#include "platform/ui/controls/PopUpButton.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/qt/ApplicationAccessible.h"
#include "platform/ui/qt/MirrorWidgets.h"
#include "platform/ui/qt/PopUpItemAccessible.h"
#include "platform/ui/qt/QtConvert.h"
#include "platform/ui/qt/TextAccessible.h"

#include <QAccessible>
#include <QCoreApplication>

#include <mutex>

namespace platform::ui::qt {
namespace {

QAccessible::Role roleOf(AccessibilityRole r) {
    // There is no default case, so a compiler can warn when a role is added without a mapping; the
    // return after the switch covers a value outside the enumeration.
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
        case AccessibilityRole::Heading: return QAccessible::Heading;
        case AccessibilityRole::TextField:
        case AccessibilityRole::SecureTextField: return QAccessible::EditableText;
        case AccessibilityRole::TextArea: return QAccessible::Document;
        case AccessibilityRole::Image: return QAccessible::Graphic;
        case AccessibilityRole::ProgressIndicator: return QAccessible::ProgressBar;
        // Not a ProgressBar: it has no value to read, and only a view that progressBar() accepts
        // offers the value interface.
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

// Null for an object that is no window, and also for a MirrorWindow without its Window; role()
// tells the two apart.
std::shared_ptr<Window> windowOf(QObject* object) {
    auto* mw = qobject_cast<MirrorWindow*>(object);
    return mw ? mw->window() : nullptr;
}

// The progress bar a view is, if it is one. A bar stays a bar while it is
// indeterminate: a screen reader finds it by its role and name and reads it
// as busy, its value at its minimum until the work can say how far it is.
const ProgressIndicator* progressBar(const View* view) {
    // A null view is fine: the cast passes it through, so callers can hand over the result of
    // view() unchecked.
    auto* p = dynamic_cast<const ProgressIndicator*>(view);
    return p && p->style() == ProgressStyle::Bar ? p : nullptr;
}

// A bar from 0 to 100 standing at 40 reads as 40, but as 0 while it is indeterminate.
double shownValue(const ProgressIndicator& bar) { return bar.indeterminate() ? bar.minValue() : bar.doubleValue(); }

// A row of an outline tells whether it opens and whether it is open.
void addExpansion(const TableRowView& row, QAccessible::State& s) {
    // The nearest outline above the row decides. A row in a plain table finds none and its state
    // stays as it was.
    for (View* v = row.superview(); v; v = v->superview()) {
        auto* outline = dynamic_cast<OutlineView*>(v);
        if (!outline) continue;
        const OutlineItem item = outline->itemAtRow(row.row());
        s.expandable = outline->isItemExpandable(item);
        s.expanded = s.expandable && outline->isItemExpanded(item);
        // An item that cannot open is neither expanded nor collapsed; one that can is exactly one
        // of the two.
        s.collapsed = s.expandable && !s.expanded;
        return;
    }
}

// `*selectable` is only ever set to true, so the caller has to start it at false.
bool isSelectedItem(const View& view, bool* selectable) {
    if (auto* row = dynamic_cast<const TableRowView*>(&view)) {
        *selectable = true;
        return row->selected();
    }
    if (auto* cell = dynamic_cast<const CollectionCellView*>(&view)) {
        *selectable = true;
        return cell->selected();
    }
    return false;
}

// The widget that shows `view` in the same window as `near`.
QWidget* widgetShowing(const View* view, QWidget* near) {
    if (!view || !near) return nullptr;
    // The whole window is searched, as a title may sit anywhere in it and not just beside the view
    // it names.
    for (QWidget* w : near->window()->findChildren<QWidget*>()) {
        // The key is compared as an address; the view behind it is not touched.
        if (auto* link = dynamic_cast<ViewLink*>(w); link && link->key == view) return w;
    }
    return nullptr;
}

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (object && object == QCoreApplication::instance()) return new ApplicationAccessible;
    // Text widgets are tested before the general case: they are linked to views as well, and would
    // otherwise get an interface without text or editing.
    if (qobject_cast<MirrorLineEdit*>(object) || qobject_cast<MirrorSecureField*>(object) ||
        qobject_cast<MirrorTextBrowser*>(object))
        return new TextAccessible(static_cast<QWidget*>(object));
    if (dynamic_cast<ViewLink*>(object) || qobject_cast<MirrorWindow*>(object))
        return new TreeAccessible(static_cast<QWidget*>(object));
    // Null tells Qt to try its other factories, so widgets from elsewhere keep their usual
    // interfaces.
    return nullptr;
}

}  // namespace

TreeAccessible::TreeAccessible(QWidget* widget) : QAccessibleWidget(widget) {}

TreeAccessible::~TreeAccessible() {
    // Registered interfaces live in Qt's own cache until deleted by id. Left there, the items
    // would outlast the widget they were made with.
    for (QAccessible::Id id : items_) QAccessible::deleteAccessibleInterface(id);
}

// Null when the object has no link or the link has no view, so callers check. The shared pointer
// they hold keeps the view alive while they use it.
std::shared_ptr<View> TreeAccessible::view() const {
    auto* link = dynamic_cast<ViewLink*>(object());
    return link ? link->linkedView() : nullptr;
}

// A window attached to a parent as a sheet is a dialog whatever it contains; any other goes by the
// role of its content view.
bool TreeAccessible::isDialog(const Window& window) {
    if (window.sheetParent()) return true;
    const View* content = window.contentView();
    return content && (content->accessibilityRole() == AccessibilityRole::Dialog ||
                       content->accessibilityRole() == AccessibilityRole::Sheet);
}

QAccessible::Role TreeAccessible::role() const {
    if (auto w = windowOf(object())) return isDialog(*w) ? QAccessible::Dialog : QAccessible::Window;
    // A window widget whose Window is gone still reads as a window instead of falling through to
    // the view lookup.
    if (qobject_cast<MirrorWindow*>(object())) return QAccessible::Window;
    auto v = view();
    if (!v) return QAccessible::NoRole;
    // The window of an alert or a sheet is the dialog; its content is not a second one.
    if (Window* w = v->window(); w && w->contentView() == v.get() && isDialog(*w)) return QAccessible::Grouping;
    // Being steppable outranks the view's own role, to match the increase and decrease actions
    // that actionNames() offers for the same views.
    if (dynamic_cast<AccessibilityStepping*>(v.get())) return QAccessible::SpinBox;
    return roleOf(v->accessibilityRole());
}

QString TreeAccessible::text(QAccessible::Text t) const {
    if (auto w = windowOf(object())) {
        // The label wins over the title when both are set.
        if (t == QAccessible::Name) return toQString(w->accessibilityLabel().empty() ? w->title() : w->accessibilityLabel());
        if (t == QAccessible::Description && w->contentView()) return toQString(w->contentView()->accessibilityHelp());
        return {};
    }
    auto v = view();
    if (!v) return {};
    switch (t) {
        case QAccessible::Name: return toQString(v->accessibilityName());
        case QAccessible::Value: return toQString(v->accessibilityValue());
        case QAccessible::Description:
        case QAccessible::Help: return toQString(v->accessibilityHelp());
        default: return {};
    }
}

QAccessible::State TreeAccessible::state() const {
    // Qt's flags for the widget come first; the lines below overwrite those that the window or the
    // view knows better.
    QAccessible::State s = QAccessibleWidget::state();
    if (auto w = windowOf(object())) {
        // Only an explicit false hides the window; an unset value leaves Qt's flag alone.
        if (w->accessibilityElement() == std::optional<bool>(false)) s.invisible = true;
        s.active = w->isKey();
        s.modal = isDialog(*w);
        return s;
    }
    auto v = view();
    if (!v) return s;
    if (!v->isAccessibilityElement()) s.invisible = true;
    // Only controls have an enabled state of their own; for other views Qt's flag stands.
    if (auto* c = dynamic_cast<Control*>(v.get())) s.disabled = !c->isEffectivelyEnabled();
    s.focusable = v->canBecomeKeyView();
    // Focus is judged by the window's first responder, not by which widget has Qt's focus.
    s.focused = s.focusable && v->window() && v->window()->firstResponder() == v.get();
    if (auto* b = dynamic_cast<Button*>(v.get())) {
        s.checkable = b->buttonType() == ButtonType::Switch || b->buttonType() == ButtonType::Radio;
        // Any state other than On reads as unchecked.
        s.checked = s.checkable && b->state() == ControlState::On;
        // The button that answers the Return key is announced as the default one.
        s.defaultButton = b->keyEquivalent() == "\r";
    }
    if (auto* table = dynamic_cast<TableView*>(v.get())) s.multiSelectable = table->allowsMultipleSelection();
    // The flags in State are bit-fields, whose address cannot be taken, so the answer goes through
    // a local variable.
    bool selectable = false;
    s.selected = isSelectedItem(*v, &selectable);
    s.selectable = selectable;
    if (auto* row = dynamic_cast<TableRowView*>(v.get())) addExpansion(*row, s);
    if (v->accessibilityRole() == AccessibilityRole::SecureTextField) s.passwordEdit = true;
    if (auto* bar = progressBar(v.get())) s.busy = bar->indeterminate();
    return s;
}

int TreeAccessible::itemCount() const {
    auto* popUp = dynamic_cast<PopUpButton*>(view().get());
    return popUp ? static_cast<int>(popUp->numberOfItems()) : 0;
}

// The widget's own children come first, then a pop-up button's items.
int TreeAccessible::childCount() const { return QAccessibleWidget::childCount() + itemCount(); }

QAccessibleInterface* TreeAccessible::child(int index) const {
    const int own = QAccessibleWidget::childCount();
    if (index < own) return QAccessibleWidget::child(index);
    const int item = index - own;
    // Checked against the current number of items, because items_ never shrinks and may still hold
    // interfaces for items that are gone.
    if (item >= itemCount()) return nullptr;
    // Interfaces are made in order up to the one asked for, so that a position in items_ is also
    // the item's index. With two own children, index 4 is item 2, and an empty items_ gets items
    // 0, 1 and 2. Later calls return the same interfaces.
    while (items_.size() <= static_cast<std::size_t>(item))
        items_.push_back(QAccessible::registerAccessibleInterface(
            new PopUpItemAccessible(widget(), static_cast<int>(items_.size()))));
    return QAccessible::accessibleInterface(items_[static_cast<std::size_t>(item)]);
}

int TreeAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // The inverse of child(): with two own children, the item at position 1 is child 3. An
    // interface kept for an item that no longer exists gives -1.
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (QAccessible::accessibleInterface(items_[i]) == child)
            return static_cast<int>(i) < itemCount() ? QAccessibleWidget::childCount() + static_cast<int>(i) : -1;
    return QAccessibleWidget::indexOfChild(child);
}

QList<QPair<QAccessibleInterface*, QAccessible::Relation>> TreeAccessible::relations(QAccessible::Relation match) const {
    auto out = QAccessibleWidget::relations(match);
    auto v = view();
    // `match` is a mask of wanted relations, so the search through the window is made only when
    // this one is asked for.
    if (!v || !(match & QAccessible::Labelled)) return out;
    // A view without a title element, or with one not shown in this window, adds nothing.
    if (QWidget* title = widgetShowing(v->accessibilityTitleElement(), widget()))
        if (auto* label = QAccessible::queryAccessibleInterface(title)) out.append({label, QAccessible::Labelled});
    return out;
}

void* TreeAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::ValueInterface) {
        auto v = view();
        // Claiming the value interface for everything would make other views look as if they had a
        // number, so they answer null.
        return progressBar(v.get()) ? static_cast<QAccessibleValueInterface*>(this) : nullptr;
    }
    return QAccessibleWidget::interface_cast(t);
}

QStringList TreeAccessible::actionNames() const {
    auto v = view();
    if (!v) return {};
    QStringList names;
    switch (v->accessibilityRole()) {
        // A check box falls through to the press case, where prepend puts press in front: the list
        // reads press, toggle.
        case AccessibilityRole::CheckBox: names << QAccessibleActionInterface::toggleAction(); [[fallthrough]];
        case AccessibilityRole::Button:
        case AccessibilityRole::RadioButton:
        case AccessibilityRole::Link:
        case AccessibilityRole::PopUpButton:
        case AccessibilityRole::Row:
        case AccessibilityRole::Cell: names.prepend(QAccessibleActionInterface::pressAction()); break;
        default: break;
    }
    if (dynamic_cast<AccessibilityStepping*>(v.get()))
        names << QAccessibleActionInterface::increaseAction() << QAccessibleActionInterface::decreaseAction();
    if (v->canBecomeKeyView()) names << QAccessibleActionInterface::setFocusAction();
    return names;
}

void TreeAccessible::doAction(const QString& actionName) {
    auto v = view();
    // The list just built is the gate: an action the view does not offer at this moment is
    // ignored, and the code below need not check for it again.
    if (!v || !actionNames().contains(actionName)) return;
    if (actionName == QAccessibleActionInterface::setFocusAction()) {
        if (auto* w = v->window()) w->makeFirstResponder(v.get());
        return;
    }
    if (auto* stepping = dynamic_cast<AccessibilityStepping*>(v.get())) {
        if (actionName == QAccessibleActionInterface::increaseAction()) {
            stepping->accessibilityPerformIncrement();
            return;
        }
        if (actionName == QAccessibleActionInterface::decreaseAction()) {
            stepping->accessibilityPerformDecrement();
            return;
        }
    }
    // What remains is press or toggle, and both press the view: a check box changes its state when
    // pressed.
    v->accessibilityPerformPress();
}

QVariant TreeAccessible::currentValue() const {
    auto v = view();
    auto* p = progressBar(v.get());
    // An invalid QVariant stands for no value, for a view that is no progress bar or is gone.
    return p ? QVariant(shownValue(*p)) : QVariant();
}

QVariant TreeAccessible::maximumValue() const {
    auto v = view();
    auto* p = progressBar(v.get());
    return p ? QVariant(p->maxValue()) : QVariant();
}

QVariant TreeAccessible::minimumValue() const {
    auto v = view();
    auto* p = progressBar(v.get());
    return p ? QVariant(p->minValue()) : QVariant();
}

void TreeAccessible::install() {
    static std::once_flag once;
    // Qt keeps each factory it is given, so repeated calls must not register this one again.
    std::call_once(once, [] {
        QAccessible::installFactory(&factory);
        // The application's own interface may have been made before (the
        // bridge asks for it when it starts): it gives way to ours.
        QObject* application = QCoreApplication::instance();
        // The factory is already in place, so this returns either an interface made earlier or a
        // new one of ours. Without an application object there is nothing to replace.
        QAccessibleInterface* made = application ? QAccessible::queryAccessibleInterface(application) : nullptr;
        if (made && !dynamic_cast<ApplicationAccessible*>(made)) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
            // Asking again once the old one is deleted makes Qt build and register the new
            // interface now, through the factory.
            QAccessible::queryAccessibleInterface(application);
        }
    });
}

}  // namespace platform::ui::qt
