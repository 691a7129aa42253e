#pragma once
// The two panes of the deferred mandatory update: the rescan pane, which
// asks the person to connect and look again for the required update (its
// item searches on every Continue), and the information pane, which tells
// that the update will be installed at the end of setup. Built in code.
// Main thread.

#include "app/panes/PelwickViewController.h"
#include "platform/foundation/Value.h"

class DeferredUpdateRescanController : public PelwickViewController {
public:
    static constexpr const char* kIdentifier = "DeferredUpdateRescan";

    DeferredUpdateRescanController();
    void willBecomeVisible() override;
    // The critical alert that the search found nothing; nothing without a window.
    void showRescanError();
};

class DeferredUpdateInformationalController : public PelwickViewController {
public:
    static constexpr const char* kIdentifier = "DeferredUpdateInformation";

    explicit DeferredUpdateInformationalController(platform::Value product);
    const platform::Value& updateProduct() const { return updateProduct_; }
    void willBecomeVisible() override;

private:
    const platform::Value updateProduct_;
};
