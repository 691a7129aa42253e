#pragma once
// The cloud-drive pane: tells the person that the documents kept in the
// cloud move to the cloud drive. It offers no choice: Continue turns the
// drive on (its flow item records it), and Back is taken away.

#include "cloudaccount/panes/CirrantViewControllerBase.h"

class CirrantDriveUpsellViewController : public CirrantViewControllerBase {
public:
    static constexpr const char* kIdentifier = "CirrantDriveUpsell";
    static constexpr const char* kNibName = "CirrantDriveUpsellView";

    CirrantDriveUpsellViewController();

    std::shared_ptr<platform::ui::OnboardingTemplateView> templateView() const override;
    void willBecomeVisible() override;

protected:
    std::shared_ptr<platform::ui::View> loadView() override;
};
