#pragma once
// The payment-cards pane: it fetches the payment web service's endpoint
// from the per-user agent (off the main thread, within the operation's
// bound), builds the provisioning objects from it and embeds the
// payment-setup view, lending it the window's Continue and Back buttons
// while it shows. Back leaves the pane only from the view's first screen
// (or, with express provisioning, from its screen 3); the view's end moves
// the flow on. No endpoint (an unreachable or silent agent included) moves
// on at once. The payment objects are built anew for every showing. After
// express setup with payment cards accepted, the view runs the express
// follow-up over those cards.
//
// Main thread, except the endpoint request.

#include "app/panes/HXSecondPartyHostViewController.h"
#include "platform/dispatch/Clock.h"
#include "platform/payments/PaymentSetupViewController.h"
#include "platform/ui/Subscription.h"

#include <memory>
#include <mutex>
#include <vector>

class CorvanePayEnrollmentViewController : public HXSecondPartyHostViewController,
                                           public platform::payments::PaymentSetupDelegate {
public:
    static constexpr const char* kIdentifier = "CorvanePayEnrollment";

    CorvanePayEnrollmentViewController();

    void setReplyBound(platform::Duration bound) { replyBound_ = bound; }
    std::shared_ptr<platform::payments::PaymentSetupViewController> setupViewController() const;

    void willBecomeVisible() override;
    void didBecomeVisible() override;
    void willBecomeInvisible() override;
    void paymentSetupDidFinish(platform::payments::PaymentSetupViewController& controller) override;

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    void fetchEndpoint();
    void takeExpressCards(platform::payments::PaymentProvisioningController& provisioning);
    void showSetupView(std::shared_ptr<platform::payments::PaymentProvisioningController> provisioning);
    void back();
    std::weak_ptr<CorvanePayEnrollmentViewController> weakSelf();

    platform::Duration replyBound_;
    mutable std::mutex mutex_;
    std::shared_ptr<platform::payments::PaymentSetupViewController> setupViewController_;
    std::shared_ptr<platform::payments::PaymentProvisioningController> provisioningController_;
    std::vector<platform::ui::Subscription> bindings_;
    std::shared_ptr<platform::ui::View> content_;
};
