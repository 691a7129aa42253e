/*
 * Fetches the payment cards and the setup view ahead of need and holds them for later callers. The
 * pass prefetch reads the payments file and queues answered(), which stores the cards and signals
 * the wait that allExpressPurselPasses blocks on. The setup prefetch runs prepareSetupView on a
 * global queue, makes the view on the main queue and signals a wait of its own. mutex_ guards the
 * cards, view, maker and delegate they share. Queued blocks hold weak pointers, so the manager
 * must be owned by a shared_ptr for their work to happen.
 */
#include "services/ExpressCorvanePayManager.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"
#include "platform/foundation/WholeNumber.h"

namespace {

constexpr const char* kPrefetch = "-[ExpressCorvanePayManager prefetchPurselPassesWithUserAgent:]";
constexpr const char* kPrefetchReply = "-[ExpressCorvanePayManager prefetchPurselPassesWithUserAgent:]_block_invoke";
constexpr const char* kPasses = "-[ExpressCorvanePayManager allExpressPurselPasses]";
constexpr const char* kPostExpress = "-[ExpressCorvanePayManager prefetchPostExpressPurselSetupFlowWithExpress:]";
constexpr const char* kPostExpressReply = "-[ExpressCorvanePayManager prefetchPostExpressPurselSetupFlow]_block_invoke";
constexpr const char* kAppropriate = "-[ExpressCorvanePayManager getAppropriateViewController]";
constexpr const char* kTimerDomain = "corvane.arvenel.Kivora.express_prefetch_time";

// Null for a missing key or a value that is not a string. The pointer leads into the entry and
// lasts no longer than it does.
const std::string* text(const platform::Value& entry, const char* key) {
    const platform::Value* value = entry.find(key);
    return value ? value->stringValue() : nullptr;
}

}  // namespace

ExpressCorvanePayManager::ExpressCorvanePayManager(std::shared_ptr<HXAnalyticsManagerProtocol> analytics)
    : analytics_(std::move(analytics)), queue_(platform::DispatchQueue::makeSerial(kQueueLabel)) {}

std::filesystem::path ExpressCorvanePayManager::paymentsFilePath() {
    return platform::fs::underRoot("/var/lib/arvenel/services/payments.plist");
}

// Nothing means the service failed: no readable file, or "ProvisioningContext" not true. An empty
// vector means it answered with no cards. The delay is set before the context is checked, so a
// failure can be delayed as well.
std::optional<std::vector<ExpressPurselPass>> ExpressCorvanePayManager::readService(platform::Duration* delay) {
    platform::fs::PropertyListReadOptions options;
    options.rootType = platform::Value::Type::Dictionary;
    auto file = platform::fs::readPropertyListFile(paymentsFilePath(), options);
    if (!file) return std::nullopt;
    if (const platform::Value* seconds = file->find("Delay"))
        if (auto whole = platform::wholeNumber(*seconds); whole && *whole > 0 && *whole < 3600)
            *delay = std::chrono::seconds(*whole);
    const platform::Value* context = file->find("ProvisioningContext");
    if (!context || !context->boolValue().value_or(false)) return std::nullopt;
    std::vector<ExpressPurselPass> passes;
    if (const platform::Value* credentials = file->find("Credentials"); credentials && credentials->arrayValue()) {
        for (const platform::Value& entry : *credentials->arrayValue()) {
            const std::string* identifier = text(entry, "Identifier");
            const std::string* title = text(entry, "Title");
            // A card needs both an identifier and a title. Subtitle and art are optional and
            // become empty strings, and answered() sends no art for an empty one.
            if (!identifier || !title) continue;
            const std::string* subtitle = text(entry, "Subtitle");
            const std::string* art = text(entry, "CardArt");
            passes.push_back({*identifier, *title, subtitle ? *subtitle : std::string(), std::string()});
            if (art) passes.back().cardArt = *art;
        }
    }
    return passes;
}

void ExpressCorvanePayManager::prefetchPurselPassesWithUserAgent(std::shared_ptr<HXUAProtocol> userAgent) {
    // The exchange lets exactly one caller through, even when two threads arrive together; later
    // calls make no new request.
    if (prefetchStarted_.exchange(true)) return;
    {
        // Set before the answer is queued, so that a reader arriving meanwhile finds a wait to
        // block on and answered() finds one to signal.
        std::lock_guard lock(mutex_);
        outstanding_ = true;
        answer_ = platform::BoundedWait::make(kPassesBound);
    }
    if (analytics_) analytics_->startTimerForKey("pursel", kTimerDomain);
    HXLOG_AT(kPrefetch, "Prefetching pursel passes for express");
    if (userAgent) {
        userAgent->getCorvanePayRemoteWebServiceEndpoint([this](std::optional<platform::Value> endpoint) {
            std::lock_guard lock(mutex_);
            endpoint_ = std::move(endpoint);
        });
    }
    // The request is made here; the service answers on its own queue, after
    // the delay it is scripted with (on the process clock).
    platform::Duration delay{};
    // Read now, on the caller's thread, and carried in the block: a file rewritten during the
    // delay does not change this answer.
    auto passes = readService(&delay);
    std::weak_ptr<ExpressCorvanePayManager> weak = weak_from_this();
    auto answer = [weak, passes] {
        if (auto self = weak.lock()) self->answered(passes);
    };
    if (delay > platform::Duration::zero())
        queue_->asyncAfter(delay, answer);
    else
        queue_->async(answer);
}

void ExpressCorvanePayManager::answered(std::optional<std::vector<ExpressPurselPass>> passes) {
    std::vector<ExpressPurselPass> withArt;
    {
        std::lock_guard lock(mutex_);
        // Cleared before the signal below. In the other order a woken reader could still see the
        // request outstanding and report a timeout.
        outstanding_ = false;
        if (passes) passes_ = *passes;
        withArt = passes_;
    }
    if (answer_) answer_->signal();
    if (analytics_) analytics_->endTimerForKey("pursel", kTimerDomain);
    if (!passes) {
        HXLOG_AT(kPrefetchReply, "expressSetupProvisioningContext failed to provide provisioning context");
        return;
    }
    HXLOGF_AT(kPrefetchReply, "Completed getting express pursel passes, number of passes = {}", passes->size());
    // Card art is asked for at once; it reaches the delegate on the main queue.
    for (const ExpressPurselPass& pass : withArt) {
        if (pass.cardArt.empty()) continue;
        // The delegate is looked up when the block runs, so one set after the answer but before
        // then still gets the art. It is called outside the lock and may therefore call back into
        // the manager.
        platform::DispatchQueue::main()->async([weak = weak_from_this(), pass] {
            auto self = weak.lock();
            if (!self) return;
            std::shared_ptr<HXUIUpdatePurselListItemDelegate> target;
            {
                std::lock_guard lock(self->mutex_);
                target = self->delegate_.lock();
            }
            if (target) target->credentialUpdatedCardArtForIdentifier(pass.identifier, pass.cardArt);
        });
    }
}

// Copies the wait under the lock but blocks without it, because answered() needs mutex_ to finish.
// With no request outstanding it returns the held cards at once.
std::vector<ExpressPurselPass> ExpressCorvanePayManager::allExpressPurselPasses() {
    std::shared_ptr<platform::BoundedWait> answer;
    {
        std::lock_guard lock(mutex_);
        if (outstanding_) answer = answer_;
    }
    // The main thread never waits: it gets what is held.
    if (answer && !platform::RunLoop::isMainThread()) answer->wait();
    std::lock_guard lock(mutex_);
    // Judged by the flag and not by the result of wait(), so an answer that lands just as the wait
    // gives up is still used.
    if (outstanding_) {
        HXLOG_AT(kPasses, "Timed out waiting for express pursel passes");
        return {};
    }
    return passes_;
}

void ExpressCorvanePayManager::prefetchPostExpressPurselSetupFlowWithExpress(bool express) {
    HXLOGF_AT(kPostExpress, "Beginning pursel view controller prefetch with express: {}", express ? 1 : 0);
    // Remembered, so that a later getAppropriateViewController prepares the view in the same mode.
    usingExpress_ = express;
    prefetchPostExpressPurselSetupFlow();
}

void ExpressCorvanePayManager::setSetupViewMaker(SetupViewMaker maker) {
    std::lock_guard lock(mutex_);
    makeSetupView_ = std::move(maker);
}

// Each call gets a wait of its own. The mode is copied here, so changing it later does not affect
// a prefetch already queued.
std::shared_ptr<platform::BoundedWait> ExpressCorvanePayManager::prefetchPostExpressPurselSetupFlow() {
    auto request = platform::BoundedWait::make(kPassesBound);
    const bool express = usingExpress_;
    std::weak_ptr<ExpressCorvanePayManager> weak = weak_from_this();
    platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([weak, request, express] {
        auto self = weak.lock();
        // Every way out signals the request, here and in prepareSetupView; otherwise a waiter
        // would sit until its bound.
        if (!self) return request->signal();
        self->prepareSetupView(express, request);
    });
    return request;
}

void ExpressCorvanePayManager::prepareSetupView(bool express, const std::shared_ptr<platform::BoundedWait>& request) {
    if (express) {
        // The follow-up works on the cards of the pass prefetch (waiting for
        // its answer); without them there is nothing to follow up.
        if (allExpressPurselPasses().empty()) {
            {
                std::lock_guard lock(mutex_);
                // Drops a view from an earlier prefetch, so it is not offered when there are no
                // cards to follow up.
                prefetchedViewController_.reset();
            }
            HXLOG_AT(kPostExpressReply, "No express pursel passes to follow up");
            return request->signal();
        }
    } else {
        platform::fs::PropertyListReadOptions options;
        options.rootType = platform::Value::Type::Dictionary;
        auto file = platform::fs::readPropertyListFile(paymentsFilePath(), options);
        const platform::Value* ordinary = file ? file->find("OrdinarySetup") : nullptr;
        const platform::Value* needs = ordinary ? ordinary->find("NeedsToRun") : nullptr;
        const platform::Value* requirements = ordinary ? ordinary->find("Requirements") : nullptr;
        // Without a file nothing runs. A file without "OrdinarySetup" or "NeedsToRun" means setup
        // is needed; a "NeedsToRun" that is false or not a boolean means it is not.
        const bool needsToRun = file && (!needs || needs->boolValue().value_or(false));
        if (!needsToRun) {
            const auto count = requirements ? platform::wholeNumber(*requirements).value_or(0) : 0;
            HXLOGF_AT(kPostExpressReply, "Not running pursel setup because needsToRun is NO and requirements is {}",
                      count);
            return request->signal();
        }
    }
    // The view belongs to the main thread.
    platform::DispatchQueue::main()->async([weak = weak_from_this(), request] {
        auto self = weak.lock();
        if (!self) return request->signal();
        SetupViewMaker maker;
        {
            std::lock_guard lock(self->mutex_);
            maker = self->makeSetupView_;
        }
        // Called without the lock, so the maker may use the manager. With no maker set, the null
        // result replaces any view held.
        auto view = maker ? maker() : nullptr;
        {
            std::lock_guard lock(self->mutex_);
            self->prefetchedViewController_ = std::move(view);
        }
        // Comes after the view is stored, so a woken waiter finds it.
        request->signal();
    });
}

// Starts a new prefetch on each call. Off the main thread it waits for that one, and after a
// timeout returns whatever view is held, possibly none. On the main thread the new view is there
// only for a later call.
std::shared_ptr<PelwickViewController> ExpressCorvanePayManager::getAppropriateViewController() {
    auto request = prefetchPostExpressPurselSetupFlow();
    // The main thread never waits (the view is made there): it gets the view held.
    if (!platform::RunLoop::isMainThread() && !request->wait())
        HXLOG_AT(kAppropriate, "Timed out waiting for the pursel setup view");
    std::lock_guard lock(mutex_);
    return prefetchedViewController_;
}

void ExpressCorvanePayManager::setCardArtUpdateDelegate(std::weak_ptr<HXUIUpdatePurselListItemDelegate> delegate) {
    std::lock_guard lock(mutex_);
    // Held weakly: art for a delegate that has gone is dropped.
    delegate_ = std::move(delegate);
}
