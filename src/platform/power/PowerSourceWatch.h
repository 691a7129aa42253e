#pragma once
// Watches the machine's power source: the source now, and a handler told of
// every change on the queue it names (the main queue by default), as long
// as the watch lives. On this machine the changes are the timed ones of
// power.plist ("Changes", PowerFacts.h), counted on the process clock from
// the moment the watch starts, so a test moves a manual clock to play them.
// A change to the source already in force tells nobody. Any thread may ask
// for the current source; the handler runs only on its queue and never after
// the watch is gone.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/power/PowerFacts.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
class DelayedCall;
}

namespace platform::power {

class PowerSourceWatch : public std::enable_shared_from_this<PowerSourceWatch> {
    struct Token {};

public:
    using Handler = std::function<void(const PowerSource& source)>;

    // Starts watching the machine's power source with its facts now.
    static std::shared_ptr<PowerSourceWatch> start(Handler handler, QueuePtr queue = DispatchQueue::main());
    // The same with given facts.
    static std::shared_ptr<PowerSourceWatch> start(const PowerFacts& facts, Handler handler,
                                                   QueuePtr queue = DispatchQueue::main());
    PowerSourceWatch(Token, PowerSource initial, Handler handler);
    ~PowerSourceWatch();
    PowerSourceWatch(const PowerSourceWatch&) = delete;
    PowerSourceWatch& operator=(const PowerSourceWatch&) = delete;

    PowerSource current() const;

private:
    void changeTo(const PowerSource& source);

    const Handler handler_;
    mutable std::mutex mutex_;
    PowerSource current_;
    std::vector<std::shared_ptr<DelayedCall>> pending_;
};

}  // namespace platform::power
