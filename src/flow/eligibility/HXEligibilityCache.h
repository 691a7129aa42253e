#pragma once
// The process-wide memory of the eligibility rules that decide once: a rule
// keeps its first answer (or part of it) in one of these, and every later
// caller gets that answer. A caller that arrives while the first evaluation
// runs waits for it and receives its answer. Nothing is ever cleared in a
// run; tests start each case afresh with HXResetEligibilityCachesForTesting().

#include <mutex>
#include <optional>
#include <utility>

class HXEligibilityCacheBase {
public:
    HXEligibilityCacheBase();
    virtual ~HXEligibilityCacheBase();
    HXEligibilityCacheBase(const HXEligibilityCacheBase&) = delete;
    HXEligibilityCacheBase& operator=(const HXEligibilityCacheBase&) = delete;

protected:
    friend void HXResetEligibilityCachesForTesting();
    virtual void reset() = 0;
};

// Test only: every cache forgets its answer. Call it only while no rule runs.
void HXResetEligibilityCachesForTesting();

template <typename T>
class HXOnceAnswer final : public HXEligibilityCacheBase {
public:
    // The stored answer, or the answer of `compute`, which runs at most once
    // while it succeeds; concurrent callers wait for it.
    template <typename F>
    T get(F&& compute) {
        std::lock_guard lock(mutex_);
        if (!value_) value_.emplace(std::forward<F>(compute)());
        return *value_;
    }
    // As get(), but `compute`'s answer is kept only when `keep` says so;
    // otherwise the next caller works it out again.
    template <typename F, typename Keep>
    T getKeepingOnly(F&& compute, Keep&& keep) {
        std::lock_guard lock(mutex_);
        if (value_) return *value_;
        T answer = std::forward<F>(compute)();
        if (std::forward<Keep>(keep)(answer)) value_.emplace(answer);
        return answer;
    }
    // The stored answer, without computing one.
    std::optional<T> stored() {
        std::lock_guard lock(mutex_);
        return value_;
    }

private:
    void reset() override {
        std::lock_guard lock(mutex_);
        value_.reset();
    }

    std::mutex mutex_;
    std::optional<T> value_;
};

// A value the rules keep for the process and change later (not a once).
template <typename T>
class HXProcessValue final : public HXEligibilityCacheBase {
public:
    explicit HXProcessValue(T initial) : initial_(initial), value_(initial) {}
    T get() {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    void reset() override { set(initial_); }

    const T initial_;
    std::mutex mutex_;
    T value_;
};
