#pragma once
// Work the main thread does in time it would otherwise spend blocked. When
// the main thread waits on a DispatchSemaphore that is not signalled yet, or
// on a BoundedWait that has no answer yet, it first runs the tasks handed
// here whose `ready` answers true, each once; a task that is not ready stays
// for a later wait.
//
// For warming what a library keeps per thread (Qt's font engines, for one)
// while the main thread waits for a reply anyway. A task may run late or
// never, so nothing may depend on its having run; it must not wait on
// anything itself, and `ready` must answer at once.
//
// Work that becomes ready while the main thread is already blocked runs in
// the rest of that wait when whoever made it ready calls nudge(). The wait
// looks at its own condition between two tasks, so an answer that comes
// meanwhile waits for one task at most.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace platform {

class SpareTime {
public:
    // Any thread.
    static void add(std::function<bool()> ready, std::function<void()> task);
    // On the main thread, runs the tasks that are ready, in the order they
    // were added, and answers how many ran; on any other thread, runs none.
    static std::size_t runReady();
    // On the main thread, runs the first ready task and answers whether one
    // ran; on any other thread, runs none.
    static bool runNext();
    // A wait's block: `lock` (held on entry and on return) guards what
    // `done` reads, and `changed` is notified when that changes. On the main
    // thread the ready tasks run one at a time, `done` checked before each,
    // until it holds; the wait takes nudges while it blocks. Elsewhere it is
    // a plain wait.
    static void block(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                      const std::function<bool()>& done);
    // Any thread: a task may have become ready. A main thread blocked in a
    // wait that takes nudges wakes to run the ready tasks, then waits on.
    static void nudge();

    // Held by a main-thread wait while it blocks: nudge() calls `wake`
    // (under SpareTime's own lock, so `wake` may take the wait's lock but
    // must not call back here). Elsewhere it does nothing.
    class Wakeable {
    public:
        explicit Wakeable(std::function<void()> wake);
        ~Wakeable();
        Wakeable(const Wakeable&) = delete;
        Wakeable& operator=(const Wakeable&) = delete;

    private:
        friend class SpareTime;
        std::function<void()> wake_;
        Wakeable* outer_ = nullptr;
        bool registered_ = false;
    };
};

}  // namespace platform
