/*
 * Runs the storage sheet: it builds the window on first use, fetches the plan names, shows them as
 * radio buttons and sends the chosen one to the back end as a purchase. The owner drives the
 * steps: a finished load only stores the names and tells the delegate, and showWebView() then
 * displays them. Back-end replies pass through onMain(), which touches the controller only on the
 * main queue and only while it lives. Closing is likewise left to the owner, since buying and
 * cancelling just report to the delegate.
 */
#include "platform/onlineservices/StorageWebController.h"

#include "platform/cloudaccounts/CloudAccountServices.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/RadioGroup.h"
#include "platform/ui/controls/TextField.h"

namespace platform::onlineservices {

namespace {

constexpr double kWidth = 480;
constexpr double kHeight = 300;
constexpr double kMargin = 20;

std::string replacingPlaceholder(std::string format, const std::string& value) {
    // Only the first placeholder is replaced: "%@ plan" with "50 GB" gives "50 GB plan". A format
    // without one is returned unchanged.
    if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, value);
    return format;
}

// Runs `work` on the main queue while the controller lives.
template <typename F>
void onMain(std::weak_ptr<StorageWebController> weak, F work) {
    DispatchQueue::main()->async([weak, work = std::move(work)]() mutable {
        // `self` keeps the controller alive until `work` returns, even if a delegate callback
        // drops the owner's last reference.
        if (auto self = weak.lock()) work(*self);
    });
}

}  // namespace

StorageWebController::StorageWebController(std::string accountID, Texts texts)
    : accountID_(std::move(accountID)), texts_(std::move(texts)) {}

void StorageWebController::build() {
    // The methods that touch the views call build() first, so it must do nothing the second time.
    // It cannot move into the constructor, where weak_from_this() is still empty.
    if (window_) return;
    window_ = std::make_shared<ui::Window>(ui::Rect{0, 0, kWidth, kHeight}, ui::Titled);
    auto content = window_->sharedContentView();
    content->accessibilityIdentifier.set(kSheetIdentifier);
    auto title = ui::TextField::label(texts_.title);
    status_ = ui::TextField::wrappingLabel(texts_.loading);
    status_->accessibilityIdentifier.set(kStatusIdentifier);
    plans_ = std::make_shared<ui::RadioGroup>();
    plans_->accessibilityIdentifier.set(kPlansIdentifier);
    plans_->accessibilityLabel.set(texts_.title);
    plans_->hidden.set(true);
    // The controller owns the buttons and they own these handlers, so a strong capture would form
    // a cycle and neither would be freed.
    std::weak_ptr<StorageWebController> weak = weak_from_this();
    buy_ = std::make_shared<ui::Button>(texts_.buy, [weak](ui::Control&) {
        if (auto self = weak.lock()) self->buy();
    });
    buy_->accessibilityIdentifier.set(kBuyIdentifier);
    buy_->keyEquivalent.set("\r");
    // Stays off until showPlans() has something to choose from.
    buy_->enabled.set(false);
    cancel_ = std::make_shared<ui::Button>(texts_.cancel, [weak](ui::Control&) {
        if (auto self = weak.lock()) self->cancel();
    });
    cancel_->accessibilityIdentifier.set(kCancelIdentifier);
    cancel_->keyEquivalent.set("\x1b");
    auto column = std::make_shared<ui::StackView>();
    column->spacing.set(12);
    column->addArrangedSubview(title);
    column->addArrangedSubview(status_);
    column->addArrangedSubview(plans_);
    content->addSubview(column);
    content->addSubview(cancel_);
    content->addSubview(buy_);
    ui::LayoutConstraint::activate({
        column->leadingAnchor().equalTo(content->leadingAnchor(), kMargin),
        column->trailingAnchor().equalTo(content->trailingAnchor(), -kMargin),
        column->topAnchor().equalTo(content->topAnchor(), kMargin),
        buy_->trailingAnchor().equalTo(content->trailingAnchor(), -kMargin),
        buy_->bottomAnchor().equalTo(content->bottomAnchor(), -kMargin),
        cancel_->trailingAnchor().equalTo(buy_->leadingAnchor(), -12),
        cancel_->bottomAnchor().equalTo(content->bottomAnchor(), -kMargin),
    });
}

void StorageWebController::showLoadingView(bool) {
    build();
    status_->stringValue.set(texts_.loading);
    status_->hidden.set(false);
    plans_->hidden.set(true);
    buy_->enabled.set(false);
}

void StorageWebController::beginSheetModalForWindow(ui::Window& parent) {
    build();
    open_ = true;
    parent.beginSheet(window_);
}

void StorageWebController::loadRequest(AccountStorageRequest request) {
    // Kept after the load because buy() takes the account identifier from it and refuses to run
    // without it.
    request_ = std::move(request);
    std::weak_ptr<StorageWebController> weak = weak_from_this();
    cloudaccounts::CloudAccountServices::backEnd()->storagePlans([weak](Array plans) {
        std::vector<std::string> names;
        for (const Value& plan : plans) {
            const Value* name = plan.find("Name");
            // Plans without a string "Name" are skipped, so a reply holding only such plans counts
            // as empty below.
            if (name && name->stringValue()) names.push_back(*name->stringValue());
        }
        onMain(weak, [names](StorageWebController& self) {
            auto delegate = self.delegate();
            // An empty list is reported as a failed load, and planNames_ keeps its earlier
            // content.
            if (names.empty()) {
                if (delegate) delegate->storageWebControllerDidFailLoading(Error(OnlineServicesRequestFactory::kErrorDomain, 3));
                return;
            }
            // Stored before the callback, because the delegate may call showWebView() from inside
            // it, and that reads planNames_.
            self.planNames_ = names;
            if (delegate) delegate->storageWebControllerDidFinishLoading();
        });
    });
}

void StorageWebController::handleLoadFailure(std::optional<Error>) {
    build();
    status_->stringValue.set(texts_.failed);
    status_->hidden.set(false);
    plans_->hidden.set(true);
    buy_->enabled.set(false);
}

// Shows the names left by the last successful load, so call it after the load has finished.
void StorageWebController::showWebView(bool) { showPlans(planNames_); }

void StorageWebController::showPlans(const std::vector<std::string>& names) {
    build();
    std::vector<std::string> titles;
    // Titles keep the order of planNames_, so a selected index leads back to the unformatted name
    // that buy() sends.
    for (const auto& name : names) titles.push_back(replacingPlaceholder(texts_.planFormat, name));
    plans_->setOptions(titles);
    plans_->hidden.set(false);
    status_->hidden.set(true);
    buy_->enabled.set(true);
}

void StorageWebController::buy() {
    // Without a built sheet the index is -1, which the next check rejects.
    const long chosen = plans_ ? plans_->selectedIndex.get() : -1;
    // With three plans only 0 to 2 pass. The purchasing_ flag stops a second purchase while one is
    // waiting for its reply.
    if (purchasing_ || chosen < 0 || static_cast<std::size_t>(chosen) >= planNames_.size() || !request_) return;
    purchasing_ = true;
    buy_->enabled.set(false);
    std::weak_ptr<StorageWebController> weak = weak_from_this();
    cloudaccounts::CloudAccountServices::backEnd()->purchaseStorage(
        planNames_[static_cast<std::size_t>(chosen)], request_->accountID,
        [weak](bool bought, std::optional<Error>) {
            onMain(weak, [bought](StorageWebController& self) {
                self.purchasing_ = false;
                // After a failure the plans stay visible beside the message and Buy is enabled
                // again, so the person can retry.
                if (!bought) {
                    self.status_->stringValue.set(self.texts_.failed);
                    self.status_->hidden.set(false);
                    self.buy_->enabled.set(true);
                    return;
                }
                // The delegate is held across both calls, so it still receives the dismissal if it
                // is released while handling the success. Buy stays disabled.
                if (auto delegate = self.delegate()) {
                    delegate->storageWebControllerDidSucceed();
                    delegate->storageWebControllerDidDismiss();
                }
            });
        });
}

void StorageWebController::cancel() {
    // The sheet stays open until the owner calls closeModalSheet().
    if (auto delegate = this->delegate()) delegate->storageWebControllerDidCancel();
}

void StorageWebController::closeModalSheet() {
    if (!open_ || !window_) return;
    // Cleared before endSheet(), so a repeated or nested call returns at the check above.
    open_ = false;
    if (auto* parent = window_->sheetParent()) parent->endSheet(*window_, 0);
}

}  // namespace platform::onlineservices
