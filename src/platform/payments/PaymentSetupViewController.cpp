/*
 * Drives a card setup as a small state machine whose position is `status`, with the other
 * properties derived from it. The constructor picks the ordinary or the express path, loadView
 * builds the controls, and show is where a screen change reaches label, title and buttons.
 * handleNext either shows the next screen directly or goes through processThenShow, which defers
 * the change to the main queue. handleBack and handleNext both do nothing while such a request is
 * pending.
 */
#include "platform/payments/PaymentSetupViewController.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"

#include <algorithm>
#include <cctype>

namespace platform::payments {
namespace {

// Indexed by `status`, so the order must match the screen numbers, with kExpressCards at 3 and
// kExpressCardsAdded at 4.
constexpr const char* kTitles[] = {"Add a Card", "Card Details", "Card Added", "Add Your Cards", "Cards Added"};
constexpr std::int64_t kExpressCards = 3;
constexpr std::int64_t kExpressCardsAdded = 4;

std::string joined(const std::vector<std::string>& titles) {
    std::string text;
    for (const std::string& title : titles) text += (text.empty() ? "" : ", ") + title;
    return text;
}

// A card number is 12 to 19 digits (spaces allowed).
bool plausibleCardNumber(std::string_view text) {
    // Counts digits apart from spaces, so four groups of four with three spaces count as 16. No
    // checksum is tested.
    std::size_t digits = 0;
    for (char c : text) {
        // std::isdigit is undefined for negative values other than EOF, which a plain char can
        // hold; hence the cast.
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
    // The path is chosen once, here: cards given to the provisioning controller later do not move
    // the view to the express screens. A null provisioning controller means the ordinary setup.
    const bool express = provisioning_ && !provisioning_->expressCards().empty();
    status.set(express ? kExpressCards : 0);
    currentTitle.set(kTitles[status.get()]);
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
    // The handler captures a plain `this`, so the connection must not outlive the controller.
    cardNumberChanges_ = cardNumber_->textDidChange.connect([this] { cardNumberChanged(); });
    stack->addArrangedSubview(cardNumber_);
    // Comes last because it fills in the label and sets the field's visibility, which need both
    // controls to exist.
    show(status.get());
    return stack;
}

void PaymentSetupViewController::show(std::int64_t screen) {
    status.set(screen);
    currentTitle.set(kTitles[screen]);
    // The label and the field are null until loadView has run; the properties are updated
    // regardless.
    if (label_) {
        switch (screen) {
            case 0: label_->stringValue.set("Add a card to pay in apps and on the web."); break;
            case 1: label_->stringValue.set("Enter the card number."); break;
            // provisioning_ is not null here: this screen is reached from a constructor that found
            // express cards, or by going back from the screen after it.
            case kExpressCards:
                label_->stringValue.set("Add these cards to this computer: " + joined(provisioning_->expressCards()) + ".");
                break;
            case kExpressCardsAdded: label_->stringValue.set("Your cards were added."); break;
            default: label_->stringValue.set("Your card was added."); break;
        }
    }
    if (cardNumber_) cardNumber_->hidden.set(screen != 1);
    // Stays enabled on screens 0 and 3, although handleBack itself changes nothing there.
    backButtonEnabled.set(screen != 2 && screen != kExpressCardsAdded);
    if (screen == 1) {
        // On the card screen Next depends on what the field holds now, so it is worked out afresh
        // rather than simply enabled.
        cardNumberChanged();
    } else {
        nextButtonEnabled.set(true);
    }
}

void PaymentSetupViewController::cardNumberChanged() {
    if (status.get() != 1 || !cardNumber_) return;
    nextButtonEnabled.set(plausibleCardNumber(cardNumber_->secret().reveal()));
}

// The service adds the card(s) while the view is busy; the answer comes on
// the main queue's next turn.
void PaymentSetupViewController::processThenShow(std::int64_t screen) {
    isProcessingRequest.set(true);
    nextButtonEnabled.set(false);
    // The queued task holds a weak reference, so it neither keeps a closed controller alive nor
    // touches a destroyed one. shared_from_this requires the controller to be owned by a
    // shared_ptr.
    std::weak_ptr<PaymentSetupViewController> weak =
        std::static_pointer_cast<PaymentSetupViewController>(shared_from_this());
    DispatchQueue::main()->async([weak, screen] {
        auto self = weak.lock();
        if (!self) return;
        self->isProcessingRequest.set(false);
        self->show(screen);
    });
}

void PaymentSetupViewController::handleNext() {
    view();
    // `status` keeps its old value until the queued task runs, so without the busy check a second
    // Next would add the same card again. finished_ keeps the delegate from being told twice.
    if (finished_ || isProcessingRequest.get()) return;
    switch (status.get()) {
        case 0: return show(1);
        case 1: {
            // Checked again because this method can be called whatever the state of the Next
            // button.
            if (!cardNumber_ || !plausibleCardNumber(cardNumber_->secret().reveal())) return;
            std::string number(cardNumber_->secret().reveal());
            // Spaces go first so that the last four characters are digits: "5000 1234 5678"
            // becomes "500012345678" and "5678" is recorded. The check above guarantees at least
            // 12 digits, so size() - 4 cannot wrap around.
            number.erase(std::remove(number.begin(), number.end(), ' '), number.end());
            addedCards_.push_back(number.substr(number.size() - 4));
            std::fill(number.begin(), number.end(), '\0');
            // The card data is not kept once the card is on its way.
            cardNumber_->clear();
            return processThenShow(2);
        }
        case kExpressCards:
            for (const std::string& title : provisioning_->expressCards()) addedCards_.push_back(title);
            return processThenShow(kExpressCardsAdded);
        default:
            // Set before the delegate is called, so a Next made from inside the callback returns
            // early. A delegate that no longer exists is skipped.
            finished_ = true;
            if (auto delegate = delegate_.lock()) delegate->paymentSetupDidFinish(*this);
            return;
    }
}

void PaymentSetupViewController::handleBack() {
    view();
    if (isProcessingRequest.get()) return;
    // The express follow-up begins at its card list: nothing lies before it.
    if (status.get() == kExpressCardsAdded) return show(kExpressCards);
    if (status.get() > 0 && status.get() != kExpressCards) show(status.get() - 1);
}

}  // namespace platform::payments
