#pragma once
// The multilingual summary pane: on one page, the preferred languages, the
// keyboards and the dictation languages proposed for the working locale.
// Continue accepts all three; the alternate button ("Customise Settings")
// leads to the three customising panes. The pane only shows: its flow item
// decides what the buttons mean. Showing it changes nothing in the system.
// Main thread only.

#include "app/panes/PelwickViewController.h"

#include <string>
#include <vector>

class MultilingualManagerProtocol;

class MultilingualSetupController : public PelwickViewController {
public:
    MultilingualSetupController();

    void setMultilingualManager(std::shared_ptr<MultilingualManagerProtocol> manager) { manager_ = std::move(manager); }
    std::shared_ptr<MultilingualManagerProtocol> multilingualManager() const { return manager_; }
    // Builds the three summary items anew from the model.
    void willBecomeVisible() override;
    void didBecomeVisible() override;

    // The descriptions shown: languages, keyboards, dictation.
    std::vector<std::string> itemDescriptions() const;

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    std::shared_ptr<MultilingualManagerProtocol> manager_;
};
