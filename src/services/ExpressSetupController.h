#pragma once
// The Express pane: the features whose values the user saved from another
// device, each as a row with its saved state, and two answers: Continue
// accepts them all, Customize Settings sets each up on its own pane. The
// pane writes no setting: its flow item has the express-setup manager apply
// or decline.
//
// The rows are built once, the first time the pane is about to show (a
// second showing after Back keeps them). Card art arrives from the payment
// manager on any queue and is brought to the main queue; a notice for a
// pass without a row, or after the pane is gone, changes nothing.
//
// Main thread, except credentialUpdatedCardArtForIdentifier.

#include "app/panes/PelwickViewController.h"
#include "flow/engine/ExpressSetupFeature.h"
#include "flow/neighbours/ExpressCorvanePayManagerProtocol.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class ExpressSetupManagerProtocol;
class SetupStateManager;

class ExpressSetupController : public PelwickViewController, public HXUIUpdatePurselListItemDelegate {
public:
    static constexpr const char* kIdentifier = "ExpressSetup";
    static constexpr const char* kLearnMoreButton = "ExpressLearnMoreButton";

    // Over the state object's express-setup manager, payment manager and
    // cloud account.
    explicit ExpressSetupController(std::shared_ptr<SetupStateManager> state);

    void willBecomeVisible() override;
    void didBecomeVisible() override;
    void forwardPaneWithHandler(NavigationHandler handler) override { handler(*this, true); }

    // The analytics names of the features listed as on, joined by "', '".
    std::string enabledFeatureNamesAsString() const;
    const std::vector<ExpressSetupFeature>& enabledFeatures() const { return enabledFeatures_; }
    std::string statusStringForFeature(ExpressSetupFeature feature) const;
    // Shows the privacy sheet for the features listed as on.
    void showLearnMore();
    void credentialUpdatedCardArtForIdentifier(const std::string& identifier, const std::string& art) override;

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    void buildContent();
    std::string bodyText() const;

    std::shared_ptr<SetupStateManager> state_;
    std::shared_ptr<ExpressSetupManagerProtocol> expressManager_;
    bool built_ = false;
    bool showingFDE_ = false;
    std::vector<ExpressSetupFeature> enabledFeatures_;
    // The payment row's place among the bullets, by pass identifier.
    std::map<std::string, std::size_t> purselBulletedListItems_;
};
