#pragma once
// The cell of the Wi-Fi network table that draws separator rows: where the
// network list's entry for its row is a separator it draws a thin line across
// the table instead of its text. The Wi-Fi model gives the list through
// setNetworkListSource() when its first instance is made.

#include "platform/foundation/Value.h"
#include "platform/ui/controls/TextField.h"

#include <functional>

namespace platform::ui {
class Canvas;
}

class HXTextFieldWithSeparatorCell : public platform::ui::TextField {
public:
    // The key of a network entry that marks a separator row.
    static constexpr const char* kSeparatorKey = "kKeyWirelessIsSeparator";

    using NetworkListSource = std::function<platform::Value()>;
    // The network list of the process's first Wi-Fi model; empty for none.
    static void setNetworkListSource(NetworkListSource source);

    using platform::ui::TextField::TextField;

    // Draws the separator when the cell's row is one and answers true;
    // answers false when the cell draws as standard.
    bool drawSeparatorIfNeeded(platform::ui::Canvas& canvas, const platform::ui::Rect& cellFrame,
                               platform::ui::View& inView) const;

    std::string kindName() const override { return "HXTextFieldWithSeparatorCell"; }
};
