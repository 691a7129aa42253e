/*
 * Turns reachability callbacks into a stored yes or no, a notification and a one-time gate for the
 * first queries. The public class forwards to a shared `State`, which queued blocks hold only
 * weakly, so they may outlive the watcher. The answer lives on the serial reachability queue,
 * while the mutex guards the gate, its time-out and the count of posts under way. A query starts
 * the watch if need be, waits at the gate and then reads the answer on that queue.
 */
#include "network/InternetReachabilityWatcher.h"

#include "network/NetworkLog.h"
#include "platform/dispatch/Timer.h"
#include "platform/fs/Root.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace network {

using platform::log::Level;
using platform::reachability::ReachabilityFlags;

struct InternetReachabilityWatcher::State : std::enable_shared_from_this<State> {
    explicit State(Options o) : options(std::move(o)) {}

    void openFirstAnswer() {
        std::shared_ptr<platform::DelayedCall> timeout;
        {
            std::lock_guard lock(mutex);
            firstAnswerOpen = true;
            // Moved out under the lock and cancelled after it is released; a later call finds null
            // here and cancels nothing.
            timeout = std::move(firstAnswerTimeout);
        }
        opened.notify_all();
        if (timeout) timeout->cancel();
    }
    // Keeps the time-out so the first callback can cancel it; one that comes
    // after the gate opened is cancelled at once.
    void setFirstAnswerTimeout(std::shared_ptr<platform::DelayedCall> timeout) {
        {
            std::lock_guard lock(mutex);
            if (!firstAnswerOpen) {
                firstAnswerTimeout = std::move(timeout);
                return;
            }
        }
        timeout->cancel();
    }
    void waitForFirstAnswer() {
        std::unique_lock lock(mutex);
        opened.wait(lock, [this] { return firstAnswerOpen; });
    }

    void callback(ReachabilityFlags flags) {
        using namespace platform::reachability;
        bool answer = false;
        // Tested first, so a target that is reachable but still needs a connection, with both
        // flags set, counts as unreachable.
        if ((flags & kConnectionRequired) != 0) {
            networkLog().write(Level::Default, "NetworkingManager: Network unreachable: connection required.");
        } else if ((flags & kReachable) != 0) {
            answer = true;
            networkLog().write(Level::Default, "NetworkingManager: Network reachable.");
        } else {
            networkLog().write(Level::Default, "NetworkingManager: Network unreachable: catch-all case.");
        }
        reachable = answer;
        platform::DispatchQueue::global()->async([weak = weak_from_this(), answer] {
            // The locked pointer keeps the state alive through the post, even if an observer
            // destroys the watcher meanwhile.
            if (auto state = weak.lock()) state->post(answer);
        });
        openFirstAnswer();
    }

    // The centre is lent for the watcher's life only: a post that starts
    // after the watcher ended does nothing, and the watcher's end waits for
    // one under way (unless it is that post's own observer that ends it).
    void post(bool answer) {
        {
            // Checking `ended` and raising the count under one lock means that `end` either stops
            // this post or sees it and waits.
            std::lock_guard lock(mutex);
            if (ended) return;
            ++postsUnderWay;
        }
        postingState = this;
        // Posted without holding the mutex, since an observer may query or end the watcher, and
        // both take it.
        options.center->post(answer ? kNetworkingManagerInternetReachableNotification
                                    : kNetworkingManagerInternetUnreachableNotification);
        postingState = nullptr;
        {
            std::lock_guard lock(mutex);
            --postsUnderWay;
        }
        postsDone.notify_all();
    }
    void end() {
        std::unique_lock lock(mutex);
        ended = true;
        if (firstAnswerTimeout) firstAnswerTimeout->cancel();
        // An observer that ends the watcher runs inside its own post, which must not be waited
        // for: with one post under way, 1 <= 1 lets it through at once, while another thread waits
        // for 0.
        const long ownPost = postingState == this ? 1 : 0;
        postsDone.wait(lock, [this, ownPost] { return postsUnderWay <= ownPost; });
    }

    Options options;
    platform::QueuePtr reachabilityQueue =
        platform::DispatchQueue::makeSerial("corvane.Arvenel.NetworkingManager.internetReachability");
    bool reachable = false;  // reachability queue only
    std::once_flag watchStarted;
    std::shared_ptr<platform::reachability::ReachabilityTarget> target;

    std::mutex mutex;
    std::shared_ptr<platform::DelayedCall> firstAnswerTimeout;
    std::condition_variable opened;
    bool firstAnswerOpen = false;
    bool ended = false;
    long postsUnderWay = 0;
    std::condition_variable postsDone;
    static thread_local const State* postingState;  // the state whose post runs on this thread
};

thread_local const InternetReachabilityWatcher::State* InternetReachabilityWatcher::State::postingState = nullptr;

namespace {

// With the error code passed, a failed lookup reads as no marker instead of throwing.
bool deceptionMarkerExists() {
    std::error_code error;
    return std::filesystem::exists(platform::fs::underRoot("/.HXNetworkDeceptionDrummet"), error);
}

}  // namespace

InternetReachabilityWatcher::InternetReachabilityWatcher(Options options)
    : state_(std::make_shared<State>(std::move(options))) {}

InternetReachabilityWatcher::~InternetReachabilityWatcher() { state_->end(); }

InternetReachabilityWatcher& InternetReachabilityWatcher::shared() {
    static auto* watcher = new InternetReachabilityWatcher();  // never destroyed: callbacks may come until exit
    return *watcher;
}

void InternetReachabilityWatcher::watchForInternetReachability() {
    std::call_once(state_->watchStarted, [this] {
        State& s = *state_;
        s.target = s.options.makeTarget(s.options.host);
        if (s.target) {
            std::weak_ptr<State> weak = state_;
            // Set before scheduling, so that the first callback finds its handler.
            s.target->setCallback([weak](ReachabilityFlags flags) {
                if (auto state = weak.lock()) state->callback(flags);
            });
        }
        if (s.target && s.target->scheduleOn(s.reachabilityQueue)) {
            networkLog().write(Level::Default, "NetworkingManager: Listening for reachability information.");
            std::weak_ptr<State> weak = state_;
            // If this fires first, the gate opens with `reachable` still false, so queries answer
            // no until a callback says otherwise.
            s.setFirstAnswerTimeout(s.reachabilityQueue->asyncAfter(s.options.firstAnswerWait, [weak] {
                if (auto state = weak.lock()) state->openFirstAnswer();
            }));
            return;
        }
        networkLog().write(Level::Error,
                           "NetworkingManager: scheduling the reachability watch failed; the internet is treated "
                           "as unreachable.");
        // Without a scheduled target no first answer or time-out opens the gate, so it is opened
        // here; queries would otherwise wait for good.
        s.reachabilityQueue->sync([&s] { s.reachable = false; });
        s.openFirstAnswer();
        s.options.center->post(kNetworkingManagerInternetUnreachableNotification);
    });
}

bool InternetReachabilityWatcher::internetIsReachable() {
    if (deceptionMarkerExists()) return true;
    watchForInternetReachability();
    state_->waitForFirstAnswer();
    bool answer = false;
    // Reading through the serial queue spares `reachable` a lock and puts the read after callbacks
    // already queued. The method must not run on that queue, which has to be free to deliver the
    // first answer.
    state_->reachabilityQueue->sync([this, &answer] { answer = state_->reachable; });
    return answer;
}

void InternetReachabilityWatcher::internetReachabilityCallback(ReachabilityFlags flags) {
    state_->callback(flags);
}

}  // namespace network
