#pragma once
// The age-range safety-settings flow's context and presenter, as setup sees
// them. The stand-in context reports an adult, and the stand-in presenter
// never needs to present: the flow itself belongs to a later service.
//
// Threads: the presenter's test answers on the caller's thread; its delegate
// is told on the main thread when a flow finishes.

#include "platform/foundation/Error.h"

#include <functional>
#include <memory>
#include <optional>

namespace platform::safety {

// The user's age range: 0 unknown, 1 and 2 under age, 3 adult.
class SafetySettingsContext {
public:
    explicit SafetySettingsContext(int flowType = 0) : flowType_(flowType) {}
    virtual ~SafetySettingsContext() = default;
    int flowType() const { return flowType_; }
    virtual long userAgeRange() const { return 3; }

private:
    int flowType_;
};

struct SafetySettingsResult {
    bool isSafetySettingsApplied = false;
};

class SafetySettingsPresenterDelegate {
public:
    virtual ~SafetySettingsPresenterDelegate() = default;
    virtual void safetySettingsDidFinish(const std::optional<SafetySettingsResult>& result,
                                         const std::optional<Error>& error) = 0;
};

class SafetySettingsPresenter {
public:
    using Decision = std::function<void(std::optional<bool> present, std::optional<Error> error)>;

    explicit SafetySettingsPresenter(std::shared_ptr<SafetySettingsContext> context) : context_(std::move(context)) {}
    virtual ~SafetySettingsPresenter() = default;

    const std::shared_ptr<SafetySettingsContext>& context() const { return context_; }
    void setDelegate(std::weak_ptr<SafetySettingsPresenterDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<SafetySettingsPresenterDelegate> delegate() const { return delegate_.lock(); }

    // Whether the flow must be presented for `context`: an answer or an error.
    virtual void shouldPresent(const SafetySettingsContext&, Decision decision) { decision(false, std::nullopt); }

private:
    std::shared_ptr<SafetySettingsContext> context_;
    std::weak_ptr<SafetySettingsPresenterDelegate> delegate_;
};

}  // namespace platform::safety
