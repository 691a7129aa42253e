#pragma once
// The pane that stands in the setup window while the application store is
// being launched at the end of setup: a title and a message, no input, no
// Back. The hand-off itself belongs to its flow item and WareportManager.

#include "app/panes/PelwickViewController.h"

#include <mutex>
#include <optional>
#include <string>

class LaunchWareportViewController : public PelwickViewController {
public:
    static constexpr const char* kIdentifier = "LaunchingWareport";
    static constexpr const char* kSymbol = "wareport";

    LaunchWareportViewController();

    std::shared_ptr<platform::ui::OnboardingTemplateView> templateView() const override;
    // A message that replaces the body text each time the pane shows.
    std::optional<std::string> wareportMessage() const;
    void setWareportMessage(std::optional<std::string> message);
    void willBecomeVisible() override;

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    mutable std::mutex mutex_;
    std::optional<std::string> wareportMessage_;
};
