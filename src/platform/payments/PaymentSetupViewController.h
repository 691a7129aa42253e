#pragma once
// Payment provisioning and the payment-setup view (stand-ins drawn with our
// toolkit). Provisioning is built from the listener endpoint the per-user
// agent hands out (a dictionary naming the service); without a usable
// endpoint there is no provisioning controller.
//
// The view runs the card setup in three screens and reports its position
// as `status`: 0 the introduction ("Add a Card"), 1 the card details (the
// card number in the secure field "CardNumberField", never logged or kept
// once the card is added), 2 the card added. handleNext moves on (from 1
// it processes the request: `isProcessingRequest` while the card is added,
// which finishes on the main queue's next turn); from 2 it finishes and
// tells its delegate. handleBack goes back one screen.
//
// When the provisioning controller carries the cards the person accepted in
// express setup, the view runs the express follow-up instead: 3 lists those
// cards by title ("Add Your Cards"; Back from here is the host's to take),
// Next adds them (processing as above) and shows 4 ("Cards Added"), whose
// Next finishes. The host binds the
// window's buttons to `nextButtonEnabled` and `backButtonEnabled`, its
// controls to `isProcessingRequest`, and its title to `currentTitle`.
//
// Main thread.

#include "platform/foundation/Value.h"
#include "platform/ui/Property.h"
#include "platform/ui/Subscription.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class Button;
class SecureTextField;
class TextField;
}  // namespace platform::ui

namespace platform::payments {

// The connection, target device, web service and provisioning controller
// made from an endpoint, as one object.
class PaymentProvisioningController {
public:
    // Nothing when the endpoint names no service.
    static std::shared_ptr<PaymentProvisioningController> fromEndpoint(const Value& endpoint);
    const std::string& serviceName() const { return serviceName_; }
    explicit PaymentProvisioningController(std::string serviceName) : serviceName_(std::move(serviceName)) {}

    // The titles of the cards express setup is to add (empty: the ordinary setup).
    const std::vector<std::string>& expressCards() const { return expressCards_; }
    void setExpressCards(std::vector<std::string> titles) { expressCards_ = std::move(titles); }

private:
    std::string serviceName_;
    std::vector<std::string> expressCards_;
};

class PaymentSetupViewController;

class PaymentSetupDelegate {
public:
    virtual ~PaymentSetupDelegate() = default;
    virtual void paymentSetupDidFinish(PaymentSetupViewController& controller) = 0;
};

class PaymentSetupViewController : public ui::ViewController {
public:
    static constexpr const char* kCardNumberField = "CardNumberField";
    static constexpr const char* kScreenLabel = "PaymentSetupScreen";

    PaymentSetupViewController(std::shared_ptr<PaymentProvisioningController> provisioning, std::int64_t context,
                               std::weak_ptr<PaymentSetupDelegate> delegate);

    void setSetupDelegate(std::weak_ptr<PaymentSetupDelegate> delegate) { delegate_ = std::move(delegate); }

    ui::Property<bool> nextButtonEnabled{true, ui::Affinity::AnyThread};
    ui::Property<bool> backButtonEnabled{true, ui::Affinity::AnyThread};
    ui::Property<bool> isProcessingRequest{false, ui::Affinity::AnyThread};
    ui::Property<std::string> currentTitle{std::string(), ui::Affinity::AnyThread};
    ui::Property<std::int64_t> status{0, ui::Affinity::AnyThread};

    void handleNext();
    void handleBack();
    // Cards added in this view (their last four digits only; an express
    // card by its title).
    const std::vector<std::string>& addedCards() const { return addedCards_; }

protected:
    std::shared_ptr<ui::View> loadView() override;

private:
    void show(std::int64_t screen);
    void processThenShow(std::int64_t screen);
    void cardNumberChanged();

    std::shared_ptr<PaymentProvisioningController> provisioning_;
    std::weak_ptr<PaymentSetupDelegate> delegate_;
    std::shared_ptr<ui::TextField> label_;
    std::shared_ptr<ui::SecureTextField> cardNumber_;
    std::vector<std::string> addedCards_;
    ui::Subscription cardNumberChanges_;
    bool finished_ = false;
};

}  // namespace platform::payments
