/*
 * Signs a nearby device's account in, with the account name and identity token taken out of a
 * proximity message session. begin() checks the role, reads the account from the session template
 * and chains two asynchronous back-end calls, authenticate and then signIn, the second using the
 * token the first gave back. While the controller is alive, each way the chain can end goes
 * through report(), which lets a single result out. The handler has to be set before begin(),
 * because early failures are reported from inside begin() and a result that finds no handler is
 * lost.
 */
#include "platform/cloudaccounts/NearbyAccountSetup.h"

#include "platform/proximity/ProximityMessageSession.h"

#include "platform/ui/StackView.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/TextField.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace platform::cloudaccounts {

std::string NearbyAccountSetupReport::description() const {
    // Services "cloud" and "store" for account "ann" give "ann signed in to cloud, store"; with no
    // services the text ends after "to ".
    return fmt::format("{} signed in to {}", accountName, fmt::join(services, ", "));
}

NearbyAccountSetupViewController::NearbyAccountSetupViewController(NearbyAccountSetupContext context,
                                                                   std::shared_ptr<CloudAccountBackEnd> backEnd)
    : context_(std::move(context)), backEnd_(std::move(backEnd)) {}

void NearbyAccountSetupViewController::setReportHandler(ReportHandler handler) { handler_ = std::move(handler); }

std::shared_ptr<ui::View> NearbyAccountSetupViewController::loadView() {
    using namespace ui;
    auto stack = std::make_shared<StackView>(Orientation::Vertical);
    stack->accessibilityIdentifier.set(kIdentifier);
    auto spinner = std::make_shared<ProgressIndicator>(ProgressStyle::Spinning);
    spinner->indeterminate.set(true);
    spinner->startAnimation();
    spinner->accessibilityLabel.set("Signing in with your nearby device");
    stack->addArrangedSubview(spinner);
    return stack;
}

void NearbyAccountSetupViewController::report(std::optional<NearbyAccountSetupReport> result,
                                              std::optional<Error> error) {
    // The atomic exchange lets the first caller through and turns later ones away, even when two
    // arrive on different threads.
    if (reported_.exchange(true)) return;
    if (handler_) handler_(std::move(result), std::move(error));
}

void NearbyAccountSetupViewController::begin() {
    if (begun_.exchange(true)) return;
    if (context_.remoteRole != 4) {
        // Only the nearby device's account is set up here.
        return report(std::nullopt, Error(kNearbyAccountSetupErrorDomain, kNearbyAccountSetupLocalOnly));
    }
    auto account = proximity::messageSessionAccount(context_.sessionTemplate);
    // A missing back end and a session without an account end in the same error code, so the
    // handler cannot tell them apart.
    if (!backEnd_ || !account)
        return report(std::nullopt, Error(kNearbyAccountSetupErrorDomain, kNearbyAccountSetupNoAccount));

    CloudAuthenticationRequest request;
    request.accountName = std::move(account->accountName);
    request.identityToken = std::move(account->identityToken);
    // Required services come first, and a type present in both lists is passed twice, since
    // nothing removes duplicates.
    std::vector<std::string> services = context_.requiredServiceTypes;
    services.insert(services.end(), context_.desiredServiceTypes.begin(), context_.desiredServiceTypes.end());
    // The callbacks hold the controller weakly, so a pending sign-in does not keep a closed view
    // alive. shared_from_this() needs the controller to be owned by a shared_ptr already.
    std::weak_ptr<NearbyAccountSetupViewController> weak =
        std::static_pointer_cast<NearbyAccountSetupViewController>(shared_from_this());
    auto backEnd = backEnd_;
    // Copied out before the request is moved into the call below; both callbacks still need the
    // name.
    const std::string accountName = request.accountName;
    backEnd->authenticate(std::move(request), [weak, backEnd, accountName, services](CloudAuthentication outcome) {
        auto self = weak.lock();
        if (!self) return;
        // An answer with neither an error nor a token is a failure too; checking it here is what
        // makes the dereference of the token below valid.
        if (outcome.error || !outcome.token)
            return self->report(std::nullopt,
                                outcome.error ? *outcome.error
                                              : Error(kNearbyAccountSetupErrorDomain, kNearbyAccountSetupNoAccount));
        backEnd->signIn(accountName, *outcome.token, services,
                        [weak, accountName, services](bool success, std::optional<Error> error) {
                            auto view = weak.lock();
                            if (!view) return;
                            if (!success)
                                return view->report(std::nullopt, error ? *error
                                                                        : Error(kNearbyAccountSetupErrorDomain,
                                                                                kNearbyAccountSetupNoAccount));
                            view->report(NearbyAccountSetupReport{accountName, services}, std::nullopt);
                        });
    });
}

}  // namespace platform::cloudaccounts
