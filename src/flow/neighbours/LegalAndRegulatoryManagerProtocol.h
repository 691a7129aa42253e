#pragma once
// The regional-notice and safety-settings manager (legal subsystem), made in
// every run.

#include <functional>
#include <memory>

class PelwickViewController;

namespace platform::safety {
class SafetySettingsPresenter;
}

namespace platform::ui {
class View;
}

class LegalAndRegulatoryManagerProtocol {
public:
    virtual ~LegalAndRegulatoryManagerProtocol() = default;
    // YES when no required regulatory flow is pending; the handler is called
    // once, from a background task.
    virtual void hasCompletedRequiredRegulatoryFlowsWithCompletionHandler(std::function<void(bool)> completion) = 0;
    // Whether the region guessed for the machine requires the safety notice;
    // the guess is fixed at its first use, so the country pane and the
    // standalone notice agree.
    virtual bool guessedRegionRequiresSafetyNotice() = 0;
    // Whether the region the person chose requires the safety notice.
    virtual bool selectedRegionRequiresSafetyNotice() = 0;
    // The country pane's small notice, a new view at every call (main thread).
    virtual std::shared_ptr<platform::ui::View> getMiniView() = 0;
    // The standalone safety notice for the chosen region, a new pane at every
    // call (main thread).
    virtual std::shared_ptr<PelwickViewController> getFullViewController() = 0;
    virtual void shouldPresentSafetySettingsFlowWithCompletionHandler(std::function<void(bool)> completion) = 0;
    virtual bool didApplySafetySettings() const = 0;
    virtual void setDidApplySafetySettings(bool applied) = 0;
    virtual bool isUserAdult() const = 0;
    // The age-range flow's presenter, the same object for the whole run
    // (nothing without one).
    virtual std::shared_ptr<platform::safety::SafetySettingsPresenter> safetySettingsPresenter() { return nullptr; }
};
