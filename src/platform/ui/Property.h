#pragma once
// A typed observable value, the toolkit's stand-in for key-value observing
// and bindings.
//
// - get() (or p()) reads, set() writes; observers hear of every change (a set
//   to an equal value is no change) on the setting thread, after the value is
//   stored.
// - bind(source) makes the property follow another one of the same type: it
//   takes the source's value at once and on each change. A change made off
//   the main thread reaches a main-thread property through the main queue, so
//   model objects may be changed from any thread while the controls bound to
//   them are only touched on the main thread. A property has at most one
//   binding; binding again replaces it, and either side may go away first.
// - Properties of toolkit objects have main-thread affinity (debug builds
//   assert it on set) and tell their owner of each change, which is how the
//   toolkit knows what to lay out again and what the presenter must redraw.
//   Model objects use AnyThread properties.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Signal.h"

#include <memory>
#include <mutex>
#include <utility>

namespace platform::ui {

enum class Affinity { MainThread, AnyThread };

// What a change of a toolkit object's property asks of its owner.
enum class Effect { Display, Layout };

class PropertyOwner {
public:
    virtual void propertyDidChange(Effect effect) = 0;

protected:
    ~PropertyOwner() = default;
};

template <typename T>
class Property {
public:
    explicit Property(T initial = T{}, Affinity affinity = Affinity::MainThread)
        : state_(std::make_shared<State>(std::move(initial))), affinity_(affinity) {}
    // A property of a toolkit object: main-thread only, its owner hears of changes.
    Property(PropertyOwner* owner, T initial, Effect effect = Effect::Display)
        : state_(std::make_shared<State>(std::move(initial))),
          owner_(owner),
          effect_(effect),
          affinity_(Affinity::MainThread) {}
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    T get() const {
        std::lock_guard lock(state_->mutex);
        return state_->value;
    }
    T operator()() const { return get(); }

    void set(T value) {
        if (affinity_ == Affinity::MainThread) platform::assertMainThread("ui::Property::set");
        {
            std::lock_guard lock(state_->mutex);
            if (state_->value == value) return;
            state_->value = std::move(value);
        }
        if (owner_) owner_->propertyDidChange(effect_);
        if (state_->observers->size() == 0) return;
        state_->observers->notify(get());
    }

    Subscription observe(std::function<void(const T&)> fn) const {
        return detail::subscribe(state_->observers, std::move(fn));
    }

    void bind(const Property<T>& source) {
        if (!alive_) alive_ = std::make_shared<Property*>(this);
        std::weak_ptr<Property*> target = alive_;
        const Affinity affinity = affinity_;
        binding_ = source.observe([target, affinity](const T& v) {
            if (affinity == Affinity::AnyThread || platform::RunLoop::isMainThread()) {
                if (auto t = target.lock()) (*t)->set(v);
                return;
            }
            platform::DispatchQueue::main()->async([target, v] {
                if (auto t = target.lock()) (*t)->set(v);
            });
        });
        bound_ = true;
        set(source.get());
    }
    void unbind() {
        binding_.cancel();
        bound_ = false;
    }
    bool isBound() const { return bound_; }

private:
    struct State {
        explicit State(T v) : value(std::move(v)) {}
        mutable std::mutex mutex;
        T value;
        std::shared_ptr<detail::ObserverList<T>> observers = std::make_shared<detail::ObserverList<T>>();
    };

    std::shared_ptr<State> state_;
    PropertyOwner* owner_ = nullptr;
    Effect effect_ = Effect::Display;
    Affinity affinity_;
    std::shared_ptr<Property*> alive_;
    Subscription binding_;
    bool bound_ = false;
};

}  // namespace platform::ui
