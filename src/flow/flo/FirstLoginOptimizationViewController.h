#pragma once
// The first-login optimisation pane: the first pane of a per-user run after
// an upgrade. While the per-user agent optimises the user's account it shows
// a progress bar that runs down the time allotted to the work, with the time
// remaining under it; it has no buttons a person can use (Back and Continue
// are hidden) and moves on by itself once its run (FirstLoginOptimizationRun)
// has handed over.
//
// Main thread. The observable progress (message, value, indeterminate, time
// remaining) is kept under a lock, so any thread may read it.

#include "app/panes/PelwickViewController.h"
#include "flow/flo/FirstLoginOptimizationRun.h"

#include <memory>
#include <mutex>
#include <string>

namespace platform::installprogress {
class InstallProgressClient;
}
namespace platform::ui {
class ProgressIndicator;
class TextField;
}  // namespace platform::ui

class FirstLoginOptimizationViewController : public PelwickViewController {
public:
    static constexpr const char* kIdentifier = "FirstLoginOptimization";
    static constexpr const char* kInterfaceName = "FirstLoginOptimizationView";
    static constexpr const char* kProgressPhase = "Arvenel";
    // Accessibility identifiers of the pane's controls.
    static constexpr const char* kProgressBar = "FLOProgressBar";
    static constexpr const char* kProgressMessage = "FLOProgressMessage";

    FirstLoginOptimizationViewController();
    ~FirstLoginOptimizationViewController() override;

    bool shouldContinueWithMiniDrummet() const;

    void willBecomeVisible() override;
    void didBecomeVisible() override;
    void forwardPaneWithHandler(NavigationHandler handler) override { handler(*this, true); }

    std::string progressMessage() const;
    double progressValue() const;
    bool progressIsIndeterminate() const;
    double timeRemaining() const;
    // The run of the current appearance; nothing before the first.
    std::shared_ptr<FirstLoginOptimizationRun> run() const { return run_; }

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    class RunHost;

    void hideNavigation();
    void setProgressIndeterminate(bool indeterminate);
    void showProgress(const FirstLoginOptimizationProgress& progress, const std::string& message);
    void forcePointerVisible();
    void restoreDesktop(bool continuing);
    void handOver(bool continuing);

    mutable std::mutex mutex_;
    std::string progressMessage_;
    FirstLoginOptimizationProgress progress_;
    bool progressIsIndeterminate_ = true;

    std::shared_ptr<platform::installprogress::InstallProgressClient> progressClient_;
    std::shared_ptr<RunHost> host_;
    std::shared_ptr<FirstLoginOptimizationRun> run_;
    std::shared_ptr<platform::ui::ProgressIndicator> bar_;
    std::shared_ptr<platform::ui::TextField> message_;
};
