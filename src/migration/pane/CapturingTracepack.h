#pragma once
// The sheet shown over the setup window while a diagnostic report of the
// migration is captured (internal builds only, when a person cancels a
// migration and agrees to the capture): a title and a progress bar,
// indeterminate until the first percentage arrives. It has no buttons and
// takes no input; the hub that shows it feeds it the capture's progress and
// dismisses it before it goes on with the cancellation.
//
// Made with std::make_shared. Every operation may be called from any
// thread: each queues its work onto the main queue and returns at once.

#include "app/panes/PelwickSheetController.h"

#include <memory>

namespace platform::ui {
class ProgressIndicator;
class TextField;
class Window;
}  // namespace platform::ui

class CapturingTracepack final : public PelwickSheetController {
public:
    static constexpr const char* kInterfaceName = "CapturingTracepack";
    static constexpr const char* kTitle = "CapturingTracepackTitle";
    static constexpr const char* kProgressBar = "CapturingTracepackProgress";

    CapturingTracepack();

    void showSheetForBaseWindow(platform::ui::Window* window);
    // The capture's percentage (0 to 100).
    void updateProgressPercent(double percent);
    void dismissSheet();

    platform::ui::Window* baseWindow() const { return baseWindow_; }
    void setBaseWindow(platform::ui::Window* window) { baseWindow_ = window; }
    std::shared_ptr<platform::ui::ProgressIndicator> progressBar() const { return progressBar_; }
    std::shared_ptr<platform::ui::TextField> title() const { return title_; }

    static std::shared_ptr<platform::ui::Window> buildWindow(platform::ui::WindowController& owner);

protected:
    std::shared_ptr<platform::ui::Window> loadWindow() override;

private:
    std::shared_ptr<platform::ui::Window> buildSheet();
    void onMain(std::function<void(CapturingTracepack&)> work);

    platform::ui::Window* baseWindow_ = nullptr;
    std::shared_ptr<platform::ui::TextField> title_;
    std::shared_ptr<platform::ui::ProgressIndicator> progressBar_;
};
