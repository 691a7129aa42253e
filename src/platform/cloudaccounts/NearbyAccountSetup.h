#pragma once
// The nearby-device account-setup view (a stand-in): signs this computer's
// user in to the cloud account of a nearby phone. The phone's side of the
// message session names the account and hands over an identity token for
// it; the view authenticates with the token through the cloud back end
// (which checks it: the program holds no verifier), signs the account in to
// the required and desired services, and reports once: a report, or an
// error.
//
// The message session's account entry: "Account" {"AccountName": string}
// and the session's secret "IdentityToken" (ProximityMessageSession.h). The
// token is never shown or logged; the report carries the back end's results
// only.
//
// Main thread for the view; the back end answers on its own thread, and the
// report handler is called on that thread.

#include "platform/cloudaccounts/CloudAccountBackEnd.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/SecretDictionary.h"
#include "platform/ui/ViewController.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::cloudaccounts {

// The settings the setup view is made from.
struct NearbyAccountSetupContext {
    int deviceUserKind = 0;
    int localRole = 0;
    std::vector<std::string> requiredServiceTypes;
    std::vector<std::string> desiredServiceTypes;
    bool desiredServicesInBackground = false;
    bool splitAccountsSupported = false;
    Secret localSecret;
    int localSecretType = 0;
    std::string serverDeviceModel;
    // 4: the account comes from a nearby device through `sessionTemplate`;
    // 0: a sign-in on this computer alone.
    int remoteRole = 0;
    ipc::SecretDictionary sessionTemplate;
};

// What a finished sign-in reports.
struct NearbyAccountSetupReport {
    std::string accountName;
    std::vector<std::string> services;
    // "<account name> signed in to <services>"; no token, no password.
    std::string description() const;
};

// Errors of the view.
inline constexpr const char* kNearbyAccountSetupErrorDomain = "NearbyAccountSetupErrorDomain";
inline constexpr std::int64_t kNearbyAccountSetupNoAccount = 1;
inline constexpr std::int64_t kNearbyAccountSetupLocalOnly = 2;

class NearbyAccountSetupViewController : public ui::ViewController {
public:
    using ReportHandler = std::function<void(std::optional<NearbyAccountSetupReport>, std::optional<Error>)>;
    static constexpr const char* kIdentifier = "NearbyAccountSetup";

    NearbyAccountSetupViewController(NearbyAccountSetupContext context, std::shared_ptr<CloudAccountBackEnd> backEnd);

    const NearbyAccountSetupContext& context() const { return context_; }
    bool automaticDismissal = true;
    void setReportHandler(ReportHandler handler);
    // Starts the sign-in once; later calls do nothing.
    void begin();

protected:
    std::shared_ptr<ui::View> loadView() override;

private:
    void report(std::optional<NearbyAccountSetupReport> result, std::optional<Error> error);

    NearbyAccountSetupContext context_;
    std::shared_ptr<CloudAccountBackEnd> backEnd_;
    ReportHandler handler_;
    std::atomic<bool> begun_{false};
    std::atomic<bool> reported_{false};
};

}  // namespace platform::cloudaccounts
