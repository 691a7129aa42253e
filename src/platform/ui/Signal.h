/*
 * Delivers typed notices from a list that the emitter owns and each Subscription watches weakly.
 * add() puts a callback in a slot under a fresh id, notify() calls a copy of the current slots
 * without holding the lock, and remove() marks its slot dead so that a delivery under way skips
 * it. Signal wraps one such list, and subscribe() ties an id to the handle that removes it.
 */
#pragma once
// A notice with typed arguments that any number of observers can connect to.
// Observers run on the thread that emits, in the order they connected; one
// that is disconnected while a notice is being delivered is not called again.
// Emitting from inside an observer is allowed.

#include "platform/ui/Subscription.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::ui {

namespace detail {

template <typename... Args>
class ObserverList {
public:
    using Fn = std::function<void(const Args&...)>;

    std::uint64_t add(Fn fn) {
        std::lock_guard lock(mutex_);
        auto slot = std::make_shared<Slot>();
        slot->fn = std::move(fn);
        const auto id = nextId_++;
        slots_.push_back({id, std::move(slot)});
        return id;
    }

    void remove(std::uint64_t id) {
        // The slot is dropped after the lock is released: destroying its callback may cancel other
        // subscriptions on this list, which would lock the same mutex again.
        std::shared_ptr<Slot> removed;
        {
            std::lock_guard lock(mutex_);
            for (auto it = slots_.begin(); it != slots_.end(); ++it) {
                if (it->first == id) {
                    removed = std::move(it->second);
                    slots_.erase(it);
                    break;
                }
            }
        }
        if (removed) removed->live.store(false);
    }

    void notify(const Args&... args) const {
        // The copy lets observers connect, disconnect or emit from inside a call without a
        // deadlock or a broken iterator; one connected during delivery first hears the next
        // notice.
        std::vector<std::shared_ptr<Slot>> snapshot;
        {
            std::lock_guard lock(mutex_);
            if (slots_.empty()) return;
            snapshot.reserve(slots_.size());
            for (const auto& s : slots_) snapshot.push_back(s.second);
        }
        for (const auto& s : snapshot) {
            if (s->live.load()) s->fn(args...);
        }
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return slots_.size();
    }

private:
    struct Slot {
        Fn fn;
        std::atomic<bool> live{true};
    };
    mutable std::mutex mutex_;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Slot>>> slots_;
    std::uint64_t nextId_ = 1;
};

template <typename... Args>
Subscription subscribe(const std::shared_ptr<ObserverList<Args...>>& list,
                       typename ObserverList<Args...>::Fn fn) {
    const auto id = list->add(std::move(fn));
    // A strong reference here would let a handle keep the list and its callbacks alive after the
    // emitter is gone.
    std::weak_ptr<ObserverList<Args...>> weak = list;
    return Subscription([weak, id] {
        if (auto l = weak.lock()) l->remove(id);
    });
}

}  // namespace detail

template <typename... Args>
class Signal {
public:
    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    Subscription connect(std::function<void(const Args&...)> fn) const {
        return detail::subscribe(list_, std::move(fn));
    }
    void emit(const Args&... args) const { list_->notify(args...); }
    std::size_t connectionCount() const { return list_->size(); }

private:
    std::shared_ptr<detail::ObserverList<Args...>> list_ = std::make_shared<detail::ObserverList<Args...>>();
};

}  // namespace platform::ui
