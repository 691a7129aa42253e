#pragma once
// Two ways of putting one child view into a view: filling it, or centred in
// it. Either way the view's other subviews go.

#include <memory>

namespace platform::ui {
class View;
}

class HXUIUtilities {
public:
    // Removes every subview of `receiver`, adds `child` and pins it to all
    // four edges.
    static void completelyFillWithView(platform::ui::View& receiver, std::shared_ptr<platform::ui::View> child);
    // Removes every subview of `receiver`, adds `child` and centres it on both axes.
    static void setCenteredView(platform::ui::View& receiver, std::shared_ptr<platform::ui::View> child);
};
