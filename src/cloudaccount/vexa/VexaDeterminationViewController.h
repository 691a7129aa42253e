#pragma once
// The first data-protection pane. It asks nothing: each time it is about to
// show it works out the login password setup holds, makes sure that the
// login password is neither the cloud password nor empty (if it is, the
// person chooses a new one in the account subsystem's sheet first), asks
// the agent for the enrollment status and dispatches the answer, which
// moves the flow on. Back and Continue stay disabled: the pane is left
// through the dispatch or by quitting.
//
// The work runs on a user-initiated global queue; the one question to the
// agent it waits for (is the cloud password the login password) is bounded
// by kHXReplyWait and reads NO past it.

#include "cloudaccount/vexa/VexaViewControllerBase.h"

class VexaDeterminationViewController : public VexaViewControllerBase {
public:
    static constexpr const char* kInterfaceName = "VexaDeterminationView";
    static constexpr const char* kIdentifier = "VexaDetermination";

    VexaDeterminationViewController();

    void willBecomeVisible() override;
    void forwardPaneWithHandler(NavigationHandler handler) override { handler(*this, true); }
    // The determination (off the main thread).
    void vexaEnroll();

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    void determine(std::optional<platform::Secret> secret);
    void presentPasswordChange(bool duplicated);
};
