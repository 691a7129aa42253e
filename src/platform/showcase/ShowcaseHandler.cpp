/*
 * Plays the tour as a small state machine on the main thread: play() takes over the last loaded
 * pages, show() puts one up, and a single delayed call, advance_, leads to the next until
 * advance() finds none left. Loading and downloading run on background queues. They meet the main
 * thread in two places: loaded_, handed over under mutex_, and the process-wide RetrievalGate,
 * which makes a load wait for running downloads. A load changes nothing on screen until the next
 * play().
 */
#include "platform/showcase/ShowcaseHandler.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Seconds.h"
#include "platform/showcase/ShowcaseAssetStore.h"
#include "platform/showcase/ShowcaseDownload.h"
#include "platform/showcase/ShowcaseSource.h"
#include "platform/ui/Application.h"
#include "platform/ui/RenderingService.h"
#include "platform/ui/controls/ImageView.h"

#include <chrono>
#include <condition_variable>

namespace platform::showcase {
namespace {

// Posts the answer to the main queue even when the caller is already there, so a completion never
// runs inside the call that was given it.
void onMain(ErrorCompletion completion, std::optional<Error> error) {
    DispatchQueue::main()->async([completion = std::move(completion), error = std::move(error)] { completion(error); });
}

// How long a load waits for a download that is still running.
constexpr auto kRetrievalWait = std::chrono::seconds(90);

// The downloads in flight in this process: a load waits for them (bounded),
// so that it reads the package being fetched rather than none.
class RetrievalGate {
public:
    static RetrievalGate& shared() {
        static RetrievalGate gate;
        return gate;
    }
    void begin() {
        std::lock_guard lock(mutex_);
        // A count rather than a flag, because downloads may overlap: with two running, the first
        // end() leaves 1 and the waiting loads keep waiting.
        ++running_;
    }
    void end() {
        {
            std::lock_guard lock(mutex_);
            --running_;
        }
        idle_.notify_all();
    }
    void waitUntilIdle() {
        std::unique_lock lock(mutex_);
        // The result of the wait is ignored on purpose of the bound: after 90 seconds the load
        // goes on with whatever package is kept. The predicate also covers wake-ups without cause
        // and the case where nothing is running.
        idle_.wait_for(lock, kRetrievalWait, [this] { return running_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    int running_ = 0;
};

// With an override the service facts are not read at all, so it works where no service is
// configured.
ShowcaseAssetStore::Contexts loadFrom(const std::optional<std::filesystem::path>& overrideLocation) {
    if (overrideLocation) return ShowcaseAssetStore::loadOverride(*overrideLocation);
    auto source = ShowcaseSource::read();
    if (auto* error = std::get_if<Error>(&source)) return *error;
    return ShowcaseAssetStore::load(std::get<ShowcaseSource>(source).packageDigest);
}

// The player shows the page's picture scaled to whatever room the client
// gives it: the picture's own size must not decide the client's layout.
class PlayerView final : public ui::ImageView {
public:
    ui::Size intrinsicContentSize() const override { return {ui::kNoIntrinsicMetric, ui::kNoIntrinsicMetric}; }
};

}  // namespace

ShowcaseHandler::ShowcaseHandler() = default;

ShowcaseHandler::~ShowcaseHandler() {
    // The delayed call holds only a weak reference and would do nothing once the handler is gone;
    // cancelling drops it early.
    if (advance_) advance_->cancel();
}

void ShowcaseHandler::loadContexts(ContextsCompletion completion) {
    // shared_from_this() needs a handler owned by a shared_ptr, as makeHandler() creates it. The
    // weak reference lets a handler be released while its load is still queued; the completion is
    // then called with kNoAsset.
    std::weak_ptr<ShowcaseHandler> weak = shared_from_this();
    DispatchQueue::global(QoS::UserInitiated)->async([weak, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) return completion(Error(kErrorDomain, kNoAsset, Value("the handler is gone")), {});
        RetrievalGate::shared().waitUntilIdle();
        std::optional<std::filesystem::path> overrideLocation;
        {
            // Copied out under the lock, so that the slow file work below does not hold up the
            // main thread in play(). Because it is read after the wait, an override set during the
            // wait still counts.
            std::lock_guard lock(self->mutex_);
            overrideLocation = self->overrideLocation_;
        }
        auto result = loadFrom(overrideLocation);
        if (auto* error = std::get_if<Error>(&result)) return completion(*error, {});
        auto contexts = std::get<std::vector<ShowcaseContext>>(std::move(result));
        {
            std::lock_guard lock(self->mutex_);
            // Stored before the completion runs, so a client that calls play() in answer to it
            // finds these pages.
            self->loaded_ = contexts;
        }
        completion(std::nullopt, std::move(contexts));
    });
}

void ShowcaseHandler::setOverrideAssetLocation(std::filesystem::path location) {
    std::lock_guard lock(mutex_);
    overrideLocation_ = std::move(location);
}

std::shared_ptr<ui::View> ShowcaseHandler::player() {
    if (!player_) {
        player_ = std::make_shared<PlayerView>();
        player_->imageScaling.set(ui::ImageScaling::ProportionallyUpOrDown);
    }
    return player_;
}

void ShowcaseHandler::setDelegate(std::weak_ptr<ShowcaseDelegate> delegate) { delegate_ = std::move(delegate); }

void ShowcaseHandler::show(std::size_t index) {
    // Set before the range check, so reset() returns to page 0 even when no pages are there.
    index_ = index;
    if (index >= contexts_.size()) return;
    player();
    auto* app = ui::Application::current();
    if (!app) return;
    // A picture that cannot be loaded leaves the previous one on view; index_ has moved all the
    // same.
    if (auto image = app->rendering().loadImage(contexts_[index].imagePath.string())) player_->image.set(*image);
}

std::optional<Error> ShowcaseHandler::play() {
    {
        std::lock_guard lock(mutex_);
        // Playback works on its own copy, so the main thread can use contexts_ without the lock
        // while another load replaces loaded_.
        if (contexts_.empty() || contexts_ != loaded_) contexts_ = loaded_;
    }
    if (contexts_.empty()) return Error(kErrorDomain, kNoAsset, Value("nothing to play"));
    // The index survives a pause, so play() resumes on the same page. It starts over only when
    // newly loaded pages are fewer: index 4 with 3 pages becomes 0.
    if (index_ >= contexts_.size()) index_ = 0;
    playing_ = true;
    show(index_);
    // begun_ outlasts pause(), so resuming does not announce a second beginning; reset() clears
    // it.
    if (!begun_) {
        begun_ = true;
        if (auto d = delegate()) d->showcaseDidBegin();
    }
    // Comes after the delegate call: if the delegate pauses in showcaseDidBegin(), playing_ is
    // false by now and no advance is scheduled.
    scheduleAdvance();
    return std::nullopt;
}

void ShowcaseHandler::scheduleAdvance() {
    // Cancelling first keeps at most one advance pending. The new one gets the page's full
    // duration, also after a pause in the middle of a page.
    if (advance_) advance_->cancel();
    advance_.reset();
    if (!playing_ || index_ >= contexts_.size()) return;
    std::weak_ptr<ShowcaseHandler> weak = shared_from_this();
    advance_ = DispatchQueue::main()->asyncAfter(platform::durationFromSeconds(contexts_[index_].duration), [weak] {
        if (auto self = weak.lock()) self->advance();
    });
}

void ShowcaseHandler::advance() {
    advance_.reset();
    if (!playing_) return;
    // With three pages of 5 seconds, pages 1 and 2 appear after 5 and 10 seconds, and completion
    // is told after 15. index_ stays on the last page.
    if (index_ + 1 >= contexts_.size()) {
        playing_ = false;
        if (auto d = delegate()) d->showcaseDidComplete();
        return;
    }
    show(index_ + 1);
    // show() has already moved index_, so the delegate is given the page being entered, not the
    // one left.
    if (auto d = delegate()) d->showcaseWillTransition(contexts_[index_], kTransitionSeconds);
    scheduleAdvance();
}

void ShowcaseHandler::reset(ErrorCompletion completion) {
    if (advance_) advance_->cancel();
    advance_.reset();
    playing_ = false;
    begun_ = false;
    show(0);
    onMain(std::move(completion), std::nullopt);
}

void ShowcaseHandler::skipTo(const ShowcaseContext& context, ErrorCompletion completion) {
    for (std::size_t i = 0; i < contexts_.size(); ++i) {
        if (contexts_[i] == context) {
            show(i);
            // Restarts the clock for the new page when playing; when paused it schedules nothing
            // and the page simply stays.
            scheduleAdvance();
            return onMain(std::move(completion), std::nullopt);
        }
    }
    onMain(std::move(completion), Error(kErrorDomain, kUnknownContext, Value("no such page")));
}

std::optional<Error> ShowcaseHandler::pause() {
    if (advance_) advance_->cancel();
    advance_.reset();
    playing_ = false;
    if (auto d = delegate()) d->showcaseDidPause();
    return std::nullopt;
}

std::shared_ptr<ShowcaseProvider> ShowcaseAssetService::makeHandler() { return std::make_shared<ShowcaseHandler>(); }

void ShowcaseAssetService::retrieveAssetFromServer(ErrorCompletion completion) {
    // Counted on the caller's thread, before the work is queued, so that a loadContexts() called
    // right after this one waits for the download.
    RetrievalGate::shared().begin();
    DispatchQueue::global(QoS::UserInitiated)->async([completion = std::move(completion)]() mutable {
        const auto result = [&]() -> std::optional<Error> {
            auto source = ShowcaseSource::read();
            if (auto* error = std::get_if<Error>(&source)) return *error;
            const auto& facts = std::get<ShowcaseSource>(source);
            auto bytes = ShowcaseDownload::fetch(facts);
            if (auto* error = std::get_if<Error>(&bytes)) return *error;
            return ShowcaseAssetStore::install(std::get<std::string>(bytes), facts.packageDigest);
        }();
        // Ended before the completion is posted, so a load started from that completion does not
        // wait for this same download. The inner lambda brings every early return above to this
        // one place.
        RetrievalGate::shared().end();
        onMain(std::move(completion), result);
    });
}

void ShowcaseAssetService::removeAsset(ErrorCompletion completion) {
    DispatchQueue::global(QoS::Utility)->async(
        [completion = std::move(completion)]() mutable { onMain(std::move(completion), ShowcaseAssetStore::remove()); });
}

}  // namespace platform::showcase
