#include "platform/payments/PaymentSetupViewController.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"

#include <algorithm>
#include <cctype>

namespace platform::payments {
namespace {

constexpr const char* kTitles[] = {"Add a Card", "Card Details", "Card Added"};

// A card number is 12 to 19 digits (spaces allowed).
bool plausibleCardNumber(std::string_view text) {
    std::size_t digits = 0;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            ++digits;
        } else if (c != ' ') {
            return false;
        }
    }
    return digits >= 12 && digits <= 19;
}

}  // namespace

std::shared_ptr<PaymentProvisioningController> PaymentProvisioningController::fromEndpoint(const Value& endpoint) {
    const Value* service = endpoint.find("Service");
    if (!service || !service->stringValue() || service->stringValue()->empty()) return nullptr;
    return std::make_shared<PaymentProvisioningController>(*service->stringValue());
}

PaymentSetupViewController::PaymentSetupViewController(std::shared_ptr<PaymentProvisioningController> provisioning,
                                                       std::int64_t, std::weak_ptr<PaymentSetupDelegate> delegate)
    : provisioning_(std::move(provisioning)), delegate_(std::move(delegate)) {
    currentTitle.set(kTitles[0]);
}

std::shared_ptr<ui::View> PaymentSetupViewController::loadView() {
    auto stack = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    stack->spacing.set(12);
    stack->accessibilityIdentifier.set("PaymentSetupView");
    label_ = ui::TextField::label("");
    label_->accessibilityIdentifier.set(kScreenLabel);
    stack->addArrangedSubview(label_);
    cardNumber_ = std::make_shared<ui::SecureTextField>();
    cardNumber_->accessibilityIdentifier.set(kCardNumberField);
    cardNumber_->accessibilityLabel.set("Card Number");
    cardNumberChanges_ = cardNumber_->textDidChange.connect([this] { cardNumberChanged(); });
    stack->addArrangedSubview(cardNumber_);
    show(0);
    return stack;
}

void PaymentSetupViewController::show(std::int64_t screen) {
    status.set(screen);
    currentTitle.set(kTitles[screen]);
    if (label_) {
        label_->stringValue.set(screen == 0   ? "Add a card to pay in apps and on the web."
                                : screen == 1 ? "Enter the card number."
                                              : "Your card was added.");
    }
    if (cardNumber_) cardNumber_->hidden.set(screen != 1);
    backButtonEnabled.set(screen != 2);
    if (screen == 1) {
        cardNumberChanged();
    } else {
        nextButtonEnabled.set(true);
    }
}

void PaymentSetupViewController::cardNumberChanged() {
    if (status.get() != 1 || !cardNumber_) return;
    nextButtonEnabled.set(plausibleCardNumber(cardNumber_->secret().reveal()));
}

void PaymentSetupViewController::handleNext() {
    view();
    if (finished_ || isProcessingRequest.get()) return;
    switch (status.get()) {
        case 0: return show(1);
        case 1: {
            if (!cardNumber_ || !plausibleCardNumber(cardNumber_->secret().reveal())) return;
            isProcessingRequest.set(true);
            nextButtonEnabled.set(false);
            std::string number(cardNumber_->secret().reveal());
            number.erase(std::remove(number.begin(), number.end(), ' '), number.end());
            addedCards_.push_back(number.substr(number.size() - 4));
            std::fill(number.begin(), number.end(), '\0');
            // The card data is not kept once the card is on its way.
            cardNumber_->clear();
            std::weak_ptr<PaymentSetupViewController> weak =
                std::static_pointer_cast<PaymentSetupViewController>(shared_from_this());
            DispatchQueue::main()->async([weak] {
                auto self = weak.lock();
                if (!self) return;
                self->isProcessingRequest.set(false);
                self->show(2);
            });
            return;
        }
        default:
            finished_ = true;
            if (auto delegate = delegate_.lock()) delegate->paymentSetupDidFinish(*this);
            return;
    }
}

void PaymentSetupViewController::handleBack() {
    view();
    if (isProcessingRequest.get()) return;
    if (status.get() > 0) show(status.get() - 1);
}

}  // namespace platform::payments
