#include "migration/customize/CustomizeOutlineView.h"

#include "platform/ui/Event.h"

namespace ui = platform::ui;

bool CustomizeOutlineView::keyDown(const ui::Event& event) {
    const bool space = event.key == ui::Key::Space || (event.key == ui::Key::Character && event.characters == " ");
    if (!space || event.modifiers != ui::NoModifier) {
        // Opening or closing a row keeps it selected, so Down goes on to its first item.
        const ui::OutlineItem selected = selectedRow() >= 0 ? selectedItem() : nullptr;
        const bool handled = OutlineView::keyDown(event);
        if (selected && selectedRow() < 0 && rowForItem(selected) >= 0) selectRow(rowForItem(selected));
        return handled;
    }
    if (!isEffectivelyEnabled() || selectedRow() < 0 || !toggle_) return false;
    toggle_(selectedItem());
    return true;
}
