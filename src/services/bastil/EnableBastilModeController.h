#pragma once
// The hardened-security mode offer: a title, a body and a symbol, with two
// answers, Restart (Continue) and Set Up Later (the Cancel button). The pane
// decides nothing: its flow item turns the mode on or records the decline.
//
// Main thread.

#include "app/panes/PelwickViewController.h"

class EnableBastilModeController : public PelwickViewController {
public:
    static constexpr const char* kIdentifier = "EnableBastilMode";

    EnableBastilModeController();

    void willBecomeVisible() override;
    void forwardPaneWithHandler(NavigationHandler handler) override { handler(*this, true); }
    void backwardPaneWithHandler(NavigationHandler handler) override { handler(*this, true); }
    void alternatePaneWithHandler(NavigationHandler handler) override { handler(*this, true); }

protected:
    std::shared_ptr<platform::ui::View> loadView() override;
};
