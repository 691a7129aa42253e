#pragma once
// The first-login optimisation pane's interface: a progress bar with the
// time remaining under it, centred in the pane's content area.

#include <memory>

namespace platform::ui {
class ProgressIndicator;
class TextField;
class View;
}  // namespace platform::ui

struct FirstLoginOptimizationView {
    std::shared_ptr<platform::ui::View> root;
    std::shared_ptr<platform::ui::ProgressIndicator> bar;
    std::shared_ptr<platform::ui::TextField> message;

    static FirstLoginOptimizationView make();
};
