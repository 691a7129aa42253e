#pragma once
// The usage-limits offer: what the feature does, as four bullets, with
// Continue (turn it on) and Set Up Later (Cancel). Set Up Later is hidden
// when usage limits are required for the user; that answer is decided by the
// flow item before the pane shows, off the main thread, and handed in.
//
// Main thread, except setShouldHideSetupLaterButton (any thread).

#include "app/panes/PelwickViewController.h"

#include <atomic>

class TempraViewController : public PelwickViewController {
public:
    static constexpr const char* kIdentifier = "Tempra";

    TempraViewController();

    void setShouldHideSetupLaterButton(bool hide) { shouldHideSetupLaterButton_ = hide; }
    bool shouldHideSetupLaterButton() const { return shouldHideSetupLaterButton_.load(); }

    void willBecomeVisible() override;
    void didBecomeVisible() override;

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    std::atomic<bool> shouldHideSetupLaterButton_{false};
};
