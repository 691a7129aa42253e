/*
 * Turns Return into a newline appended at the end of the text, while a read-only or disabled field
 * leaves the key to TextField.
 */
#include "network/connection/MultilineEntryField.h"

#include "platform/ui/Event.h"

namespace network {

MultilineEntryField::MultilineEntryField() { maximumNumberOfLines.set(0); }

bool MultilineEntryField::keyDown(const platform::ui::Event& event) {
    if (event.key != platform::ui::Key::Return || !editable() || !isEffectivelyEnabled())
        return TextField::keyDown(event);
    userDidEdit(stringValue() + "\n");
    return true;
}

}  // namespace network
