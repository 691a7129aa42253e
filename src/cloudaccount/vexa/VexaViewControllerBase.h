#pragma once
// The base of the data-protection panes. It owns the one routine every such
// pane calls with an answer of the per-user agent (a status, the account's
// devices, the status information): proceedWithCoreVexaStatus records the
// answer in the cloud-account state and, by status, lets the pane move on,
// shows an alert, asks for the login password, answers a prompt of the
// agent, or gives up cloud setup. It also gives the panes their quit
// confirmation, their alert sheets and their link handling.
//
// Every dispatch ends in exactly one call of its handler (YES: move on, NO:
// keep the pane), unless the pane is gone first. It may be entered from any
// thread; alerts are built and shown on the main queue and the handler runs
// in their completion, or at once on the calling thread when none shows.
// The agent's replies re-enter it on the agent connection's thread. The
// login password the agent asks for (status 2) goes from the account
// subsystem's prompt straight to the agent and is never logged; a password
// setup holds is sent once per exchange, and when the agent asks again the
// person is asked instead, so a refused held password cannot loop.

#include "cloudaccount/panes/CirrantViewControllerBase.h"
#include "cloudaccount/vexa/HXVexaEnrollmentStatus.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CirrantManager;
class HXUAProtocol;

class VexaViewControllerBase : public CirrantViewControllerBase {
public:
    using VexaHandler = std::function<void(VexaViewControllerBase& pane, bool proceed)>;
    using Devices = std::optional<platform::Value>;
    using StatusInfo = std::optional<platform::Value>;
    static constexpr const char* kLogicalSection = "Vexa";
    static constexpr const char* kPrivacyIdentifier = "corvane.onboarding.corvaneid";

    explicit VexaViewControllerBase(std::string nibName);

    void proceedWithCoreVexaStatus(std::int64_t status, Devices devices, StatusInfo statusInfo, VexaHandler handler);
    // The same, moving on to the next pane on YES.
    void proceedWithCoreVexaStatus(std::int64_t status, Devices devices, StatusInfo statusInfo);

    // Gives up cloud setup with an alert; a first sign-in of this run is
    // logged out first.
    void failCirrantLoginWithTitle(std::optional<std::string> title, std::optional<std::string> message,
                                   std::function<void()> completion);
    // One OK button; a message without a title is not shown.
    void showLoginAlertWithTitle(std::optional<std::string> title, std::optional<std::string> message,
                                 std::function<void()> completion);
    // One button per title; the default one answers Return; the completion
    // gets the chosen index.
    void showGenericAlertWithTitle(std::optional<std::string> title, std::optional<std::string> message,
                                   std::vector<std::string> buttons, std::int64_t defaultIndex,
                                   std::function<void(std::int64_t index)> completion);
    static std::string stringStatusFromEnum(std::int64_t status) { return HXVexaStatusLogName(status); }

    bool handlesUserAttemptedQuit() const override { return true; }
    void handleUserAttemptedQuit(std::function<void(bool)> handler) override;
    bool textViewClickedOnLink(const std::string& link) override;

    // The alert sheet this pane shows now, if any (tests answer it).
    std::shared_ptr<platform::ui::Alert> shownAlert() const;

protected:
    std::shared_ptr<CirrantManager> vexaRecord() const;
    std::shared_ptr<HXUAProtocol> userAgent() const;
    // A Continue request's handler as a dispatch handler.
    static VexaHandler answering(NavigationHandler handler);
    // Shows the platform's privacy notice `identifier` through the template.
    void presentPrivacyNotice(const std::string& identifier);
    // Builds the alert and shows it as a sheet on the setup window, both on
    // the main queue; `ended` gets the response (the first button's when
    // there is no window).
    void showSheet(std::function<std::shared_ptr<platform::ui::Alert>()> build,
                   std::function<void(long response)> ended);

private:
    struct Exchange;
    void dispatch(std::int64_t status, Devices devices, StatusInfo statusInfo, VexaHandler handler,
                  std::shared_ptr<Exchange> exchange);
    void record(std::int64_t status, const Devices& devices, const StatusInfo& statusInfo);
    void provideLocalSecret(VexaHandler handler, std::shared_ptr<Exchange> exchange);
    void sendLocalSecret(std::optional<platform::Secret> secret, VexaHandler handler,
                         std::shared_ptr<Exchange> exchange);
    void acceptPrompt(std::int64_t answer, bool abortOnReply, VexaHandler handler, std::shared_ptr<Exchange> exchange);
    // Logs the run's own sign-in out, then cleans up, off the main thread.
    void logOutOfCirrant(std::function<void(bool loggedOut)> then);

    mutable std::mutex alertMutex_;
    std::shared_ptr<platform::ui::Alert> shownAlert_;
};
