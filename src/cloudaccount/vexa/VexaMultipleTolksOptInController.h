#pragma once
// Offers several security codes after the recovery key. Continue asks the
// agent to turn them on and feeds its answer to the shared dispatch; the
// spinner runs until the dispatch has answered. Its Alternate is the flow
// item's (ask for the security code instead).

#include "cloudaccount/vexa/VexaViewControllerBase.h"

#include <atomic>

namespace platform::ui {
class ProgressIndicator;
class TextField;
}  // namespace platform::ui

class VexaMultipleTolksOptInController : public VexaViewControllerBase {
public:
    static constexpr const char* kInterfaceName = "VexaMultipleTolksOptInView";
    static constexpr const char* kIdentifier = "VexaMultipleTolksOptIn";
    static constexpr const char* kLogicalSection = "Cirrant";
    static constexpr const char* kSpinner = "VexaMultipleTolksSpinner";

    VexaMultipleTolksOptInController();

    void willBecomeVisible() override;
    void didBecomeVisible() override;
    void forwardPaneWithHandler(NavigationHandler handler) override;

    std::uint64_t setupMultipleTolksOrNot() const { return setupMultipleTolksOrNot_.load(); }
    bool showSpinner() const { return showSpinner_; }

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    void setShowSpinner(bool show);

    std::atomic<std::uint64_t> setupMultipleTolksOrNot_{0};
    bool showSpinner_ = false;
    std::shared_ptr<platform::ui::TextField> informativeTextField_;
    std::shared_ptr<platform::ui::ProgressIndicator> circularProgressSpinner_;
};
