#pragma once
// The order in which Tab and Shift-Tab visit the key views of a window: the
// views that can take the focus now, in reading order (lines from top to
// bottom, each line from its leading edge: left to right, or right to left
// in a right-to-left language). A view's nextKeyView, when a pane set one and
// it can take the focus, comes before that order. Main thread.

#include "platform/ui/Application.h"

#include <vector>

namespace platform::ui {

class View;

class KeyViewLoop {
public:
    KeyViewLoop(const View& root, LayoutDirection direction);

    // The key views in reading order.
    const std::vector<View*>& views() const { return views_; }
    // The view after `from`, wrapping round; the first when `from` is not
    // in the loop (nullptr included). nullptr when the loop is empty.
    View* next(const View* from) const;
    // The view before `from`, wrapping round; the last when `from` is not
    // in the loop.
    View* previous(const View* from) const;

private:
    long indexOf(const View* view) const;

    std::vector<View*> views_;
};

}  // namespace platform::ui
