#pragma once
// The user's payment cards in express setup. Early in the per-user run the
// express-setup manager starts the pass prefetch (once per process, before
// its own cloud fetch, so the two overlap): the manager asks the per-user
// agent for the payment web service's endpoint and then the payment service
// (a stand-in scripted by services/payments.plist, see below) for the cards
// that express setup can add. Readers of the pass list wait for that answer,
// within kPassesBound, and never on the main thread (there they get what is
// held). Card art is passed to the delegate on the main queue.
//
// services/payments.plist (read only, no secret):
//   "ProvisioningContext"  boolean: the service has a context for express
//                          setup (absent or false: no passes)
//   "Credentials"          array of {"Identifier", "Title", "Subtitle",
//                          "CardArt" (an image name of our resources)};
//                          an entry whose fields are not strings is skipped
//   "Delay"                seconds the service takes to answer (process clock)
//   "OrdinarySetup"        {"NeedsToRun" boolean (absent: true), "Requirements"
//                          integer}: what the service answers when asked to
//                          prepare its ordinary presentation
// No card number is read, kept or logged.
//
// The payment setup view (getAppropriateViewController): every request
// prepares it anew, off the main thread: after an accepted express choice the
// express follow-up over the cards fetched (none without them), otherwise the
// ordinary setup when the service says it needs to run (else the view kept
// from an earlier request stays). The view itself is made on the main queue
// by the maker the registration gives. A reader waits for its own request
// within kPassesBound; on the main thread it gets the view held.

#include "flow/neighbours/ExpressCorvanePayManagerProtocol.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class HXAnalyticsManagerProtocol;
namespace platform {
class BoundedWait;
}

class ExpressCorvanePayManager : public ExpressCorvanePayManagerProtocol,
                                 public std::enable_shared_from_this<ExpressCorvanePayManager> {
public:
    static constexpr const char* kQueueLabel = "corvane.Arvenel.expressPassesQueue";
    // The longest a reader waits for the payment service's answer.
    static constexpr std::chrono::seconds kPassesBound{30};

    explicit ExpressCorvanePayManager(std::shared_ptr<HXAnalyticsManagerProtocol> analytics = nullptr);
    static std::filesystem::path paymentsFilePath();

    // Makes the payment setup view on the main queue (the view runs the
    // express follow-up when usingExpress() says so).
    using SetupViewMaker = std::function<std::shared_ptr<PelwickViewController>()>;
    void setSetupViewMaker(SetupViewMaker maker);

    std::shared_ptr<PelwickViewController> getAppropriateViewController() override;
    void prefetchPurselPassesWithUserAgent(std::shared_ptr<HXUAProtocol> userAgent) override;
    void prefetchPostExpressPurselSetupFlowWithExpress(bool express) override;
    std::vector<ExpressPurselPass> allExpressPurselPasses() override;
    void setCardArtUpdateDelegate(std::weak_ptr<HXUIUpdatePurselListItemDelegate> delegate) override;
    bool usingExpress() const override { return usingExpress_; }

private:
    // Starts preparing the payment setup view; the wait is signalled by its answer.
    std::shared_ptr<platform::BoundedWait> prefetchPostExpressPurselSetupFlow();
    void prepareSetupView(bool express, const std::shared_ptr<platform::BoundedWait>& request);
    // The payment service's answer.
    void answered(std::optional<std::vector<ExpressPurselPass>> passes);
    static std::optional<std::vector<ExpressPurselPass>> readService(platform::Duration* delay);

    std::shared_ptr<HXAnalyticsManagerProtocol> analytics_;
    platform::QueuePtr queue_;
    std::atomic<bool> prefetchStarted_{false};
    std::atomic<bool> usingExpress_{false};

    mutable std::mutex mutex_;
    // Signalled by the answer; bounded from the request on.
    std::shared_ptr<platform::BoundedWait> answer_;
    // True while a request to the payment service is outstanding.
    bool outstanding_ = false;
    std::vector<ExpressPurselPass> passes_;
    std::optional<platform::Value> endpoint_;
    std::weak_ptr<HXUIUpdatePurselListItemDelegate> delegate_;
    SetupViewMaker makeSetupView_;
    std::shared_ptr<PelwickViewController> prefetchedViewController_;
};
