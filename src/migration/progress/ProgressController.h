#pragma once
// Migration pane 5: hosts the transfer's progress view, keeps the page's
// body text in step with the source's name, and decides when the transfer
// is over. It hears the completion from the progress view and, as a safety
// net, asks the engine every 180 seconds whether the request is done (each
// answer awaited at most 30 seconds, without blocking the main thread). A
// completion is acted on once per request: the view's report and a poll's
// may both come. Then it sorts the engine's errors and warnings into the hub
// and either shows the out-of-space alert or presses Continue itself.
//
// Made by the pane registry on the main thread; everything runs there.

#include "flow/neighbours/MigrationPanes.h"
#include "migration/progress/MigrationProgressEnvironment.h"
#include "migration/progress/MigrationProgressViewController.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace platform {
class DelayedCall;
class Timer;
}  // namespace platform
namespace platform::ui {
class Alert;
}

class PaneAppearanceView;

class ProgressController final : public MigrationPaneController,
                                 public MigrationProgressViewDelegate,
                                 public std::enable_shared_from_this<ProgressController> {
    struct Token {};

public:
    static constexpr std::chrono::seconds kPollInterval{180};
    static constexpr std::chrono::seconds kPollAnswerBound{30};

    static std::shared_ptr<ProgressController> make(const MigrationPaneCreation& creation,
                                                    MigrationProgressEnvironment environment = {});
    ProgressController(Token, std::shared_ptr<MigrationPaneParent> parent);
    ~ProgressController() override;

    MigrationPaneID paneID() const override { return MigrationPaneProgress; }
    bool implements(MigrationPaneOperation operation) const override;
    std::shared_ptr<platform::ui::View> view() override;
    void exitingThisPane() override;
    bool progressDone() override { return progressDone_; }
    void displayReconfirmQuitAlert() override;
    void displayConnectionDetailsSheet() override;
    void displayAlertForLosingSourceDisk(bool lost) override;

    // The transfer ended: from the progress view, or from a poll with state 0.
    void migrationRequestCompletedState(std::uint64_t state, std::uint64_t advancingTo,
                                        const platform::Value& errorsAndWarnings) override;
    void viewWillAppear();
    void viewDidAppear();
    // The Connection Details sheet, when the hub offers its button.
    void setUpConnectionDetailsIfOffered();
    void displaySizeErrorSheet();
    void cancelMigration();
    void startPollingForHasTheMigrationEngineCompletedAllTasks();
    void invalidateTimersThatPollsForHasTheMigrationEngineCompletedAllTasks();
    // One tick of the poll.
    void pollEngine();

    const std::shared_ptr<MigrationProgressViewController>& progressViewController() const {
        return progressViewController_;
    }
    bool isPolling() const { return static_cast<bool>(poll_); }
    std::shared_ptr<platform::ui::Alert> shownAlert() const { return shownAlert_; }

private:
    void awakeFromNib(MigrationProgressEnvironment environment);
    void startObserving();
    void stopObserving();
    void sourceNameChanged();
    void handleCompletion(std::uint64_t state, std::uint64_t advancingTo, const platform::Value& errorsAndWarnings);
    void presentAlert(std::shared_ptr<platform::ui::Alert> alert, std::function<void(long)> answer);

    std::shared_ptr<MigrationPaneParent> parent_;
    std::shared_ptr<MigrationProgressViewController> progressViewController_;
    std::shared_ptr<PaneAppearanceView> view_;
    std::atomic<bool> progressDone_{false};
    // The completion of this pane's request was acted on (the view's report
    // and a poll's are one completion).
    bool completionHandled_ = false;
    bool stoppedObserving_ = true;
    bool appeared_ = false;
    std::shared_ptr<platform::Timer> poll_;
    std::shared_ptr<platform::ui::Alert> shownAlert_;
};
