/*
 * Keeps a menu and a selected index in step and sizes the button to its titles. A click, a key or
 * an accessibility press goes through openMenu; the item picked there calls choose, which sets the
 * index and sends the action. Selecting by title or by index from code sends no action.
 */
#include "platform/ui/controls/PopUpButton.h"

#include "platform/ui/Application.h"
#include "platform/ui/RenderingService.h"

#include <algorithm>

namespace platform::ui {

PopUpButton::PopUpButton(std::vector<std::string> titles)
    : Control({}, AccessibilityRole::PopUpButton), selectedIndex(this, -1, Effect::Layout), menu_(std::make_shared<Menu>()) {
    for (auto& t : titles) addItem(std::move(t));
}

void PopUpButton::addItem(std::string title) {
    // The position is taken before the item is appended, so the first item gets 0. The callback
    // keeps this number, which ties it to the item's place in the menu.
    const long index = static_cast<long>(menu_->items().size());
    std::weak_ptr<bool> alive = alive_;
    menu_->addItem(std::move(title), [this, alive, index](MenuItem&) {
        if (alive.lock()) choose(index);
    });
    // The first item added becomes the selection, so a filled button shows a title without an
    // explicit choice.
    if (selectedIndex() < 0) selectedIndex.set(0);
    noteChange(Effect::Layout);
}

void PopUpButton::removeAllItems() {
    menu_->removeAllItems();
    selectedIndex.set(-1);
    noteChange(Effect::Layout);
}

std::string PopUpButton::titleOfSelectedItem() const {
    const long i = selectedIndex();
    if (i < 0) return {};
    auto* item = menu_->item(static_cast<std::size_t>(i));
    return item ? item->title() : std::string();
}

std::vector<std::string> PopUpButton::itemTitles() const {
    std::vector<std::string> out;
    for (const auto& i : menu_->items()) out.push_back(i->title());
    return out;
}

bool PopUpButton::selectItemWithTitle(const std::string& title) {
    const auto titles = itemTitles();
    // With duplicate titles the first one is selected.
    auto it = std::find(titles.begin(), titles.end(), title);
    if (it == titles.end()) return false;
    selectedIndex.set(static_cast<long>(it - titles.begin()));
    return true;
}

bool PopUpButton::choose(long index) {
    // Checks the range against the menu as it is now, since the index was captured when the item
    // was added.
    if (!isEffectivelyEnabled() || index < 0 || static_cast<std::size_t>(index) >= numberOfItems()) return false;
    selectedIndex.set(index);
    sendAction();
    return true;
}

Size PopUpButton::intrinsicContentSize() const {
    auto& r = Application::shared().rendering();
    double w = 0;
    // Measures every title, not just the selected one, so the width stays the same when the choice
    // changes.
    for (const auto& t : itemTitles()) w = std::max(w, r.measureText(t, font()).width);
    return {w + 36, r.lineHeight(font()) + 8};
}

bool PopUpButton::mouseDown(const Event&) { return openMenu(); }

bool PopUpButton::openMenu() {
    if (!isEffectivelyEnabled()) return false;
    const long i = selectedIndex();
    // The selected item, or null when there is none, is passed along with the button as the view
    // the menu belongs to.
    menu_->popUp(i >= 0 ? menu_->item(static_cast<std::size_t>(i)) : nullptr, {0, 0}, this);
    return true;
}

bool PopUpButton::keyDown(const Event& event) {
    if (event.modifiers != NoModifier) return false;
    if (event.key != Key::Space && event.key != Key::Up && event.key != Key::Down) return false;
    return openMenu();
}

}  // namespace platform::ui
