#pragma once
// The regional-notice and safety-settings manager (legal subsystem), made in
// every run.

#include <functional>
#include <memory>

namespace platform::ui {
class View;
}

class LegalAndRegulatoryManagerProtocol {
public:
    virtual ~LegalAndRegulatoryManagerProtocol() = default;
    virtual void hasCompletedRequiredRegulatoryFlowsWithCompletionHandler(std::function<void(bool)> completion) = 0;
    // Whether the region guessed from the suggested countries requires the
    // safety-and-handling notice, and the small notice view (title,
    // description, a Learn More button). Main thread.
    virtual bool guessedRegionRequiresSafetyNotice() const = 0;
    virtual std::shared_ptr<platform::ui::View> getMiniView() = 0;
};
