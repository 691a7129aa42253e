#pragma once
// The restart page (migration pane 10): tells the person that the computer
// is about to restart so the migration can finish, counts down 30 seconds
// twice a second, then asks the hub to prepare and restart. Before it is
// shown it sends the analytics queued so far and has the resume record
// written, so setup resumes after the restart. Continue (Restart) restarts
// at once.
//
// Made by the pane registry for the hub; main thread; the countdown runs on
// the process clock (the manual clock in tests).

#include "flow/neighbours/MigrationPanes.h"
#include "platform/dispatch/Clock.h"

#include <chrono>
#include <memory>
#include <string>

class WelcomeController;

namespace platform {
class Timer;
}
namespace platform::ui {
class StackView;
class TextField;
}  // namespace platform::ui

class RestartController final : public MigrationPaneController, public std::enable_shared_from_this<RestartController> {
public:
    static constexpr std::chrono::seconds kCountdown{30};
    static constexpr std::chrono::milliseconds kTick{500};
    static constexpr const char* kCountdownIdentifier = "MigrationRestartCountdown";
    static constexpr const char* kPostRestartIdentifier = "MigrationRestartPostRestart";

    // The page's factory for the pane registry.
    static std::shared_ptr<MigrationPaneController> make(const MigrationPaneCreation& creation);
    explicit RestartController(std::weak_ptr<WelcomeController> parentController);
    ~RestartController() override;

    MigrationPaneID paneID() const override { return MigrationPaneRestart; }
    bool implements(MigrationPaneOperation operation) const override;
    // The page's content; its first request is the page about to appear.
    std::shared_ptr<platform::ui::View> view() override;
    void restartNow() override;

    std::string countdownText() const;
    std::string postRestartText() const;
    bool isCountingDown() const { return restartTimer_ != nullptr; }

private:
    void viewWillAppear();
    void viewDidAppear();
    void restartConfirmationTimerDidFire();

    std::weak_ptr<WelcomeController> parentController_;
    std::shared_ptr<platform::ui::StackView> view_;
    std::shared_ptr<platform::ui::TextField> countdownLabel_;
    std::shared_ptr<platform::ui::TextField> postRestartLabel_;
    std::shared_ptr<platform::Timer> restartTimer_;
    platform::TimePoint deadline_{};
    bool restarting_ = false;
};
