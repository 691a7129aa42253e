#pragma once
// Work the main thread does in time it would otherwise spend blocked. When
// the main thread waits on a DispatchSemaphore that is not signalled yet, it
// first runs the tasks handed here whose `ready` answers true, each once; a
// task that is not ready stays for a later wait.
//
// For warming what a library keeps per thread (Qt's font engines, for one)
// while the main thread waits for a reply anyway. A task may run late or
// never, so nothing may depend on its having run; it must not wait on
// anything itself, and `ready` must answer at once.
//
// Work that becomes ready while the main thread is already blocked runs in
// the rest of that wait when whoever made it ready calls nudge().

#include <cstddef>
#include <functional>

namespace platform {

class SpareTime {
public:
    // Any thread.
    static void add(std::function<bool()> ready, std::function<void()> task);
    // On the main thread, runs the tasks that are ready, in the order they
    // were added, and answers how many ran; on any other thread, runs none.
    static std::size_t runReady();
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
