#pragma once
// A field for a list, one entry per line (name servers, search domains):
// Return starts a new line instead of pressing the pane's default button.

#include "platform/ui/controls/TextField.h"

namespace network {

class MultilineEntryField : public platform::ui::TextField {
public:
    MultilineEntryField();
    bool keyDown(const platform::ui::Event& event) override;
};

}  // namespace network
