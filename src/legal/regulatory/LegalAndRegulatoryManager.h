#pragma once
// The rules of setup's two regulatory duties: the regional safety-and-handling
// notice (the country pane's small notice and the standalone pane) and the
// age-range safety settings of the per-user run.
//
// One per process, made by the state object with the country model (may be
// absent, held weakly) and the per-user record. The guessed region is fixed at
// its first use; the selected region follows the country model at every call.
// The asynchronous decisions run on the shared concurrent queue and call
// their handler once from there; getMiniView and getFullViewController are for
// the main thread.

#include "flow/neighbours/LegalAndRegulatoryManagerProtocol.h"
#include "platform/safety/SafetySettings.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CountryManagerProtocol;
class HXPerUserState;

class LegalAndRegulatoryManager : public LegalAndRegulatoryManagerProtocol,
                                  public platform::safety::SafetySettingsPresenterDelegate,
                                  public std::enable_shared_from_this<LegalAndRegulatoryManager> {
public:
    LegalAndRegulatoryManager(const std::shared_ptr<CountryManagerProtocol>& countryManager, HXPerUserState& perUserState);
    // With a ready presenter, which is kept unchanged (its delegate too); its
    // context becomes the manager's.
    LegalAndRegulatoryManager(const std::shared_ptr<CountryManagerProtocol>& countryManager, HXPerUserState& perUserState,
                              std::shared_ptr<platform::safety::SafetySettingsPresenter> presenter);

    const std::string& languageCode() const { return languageCode_; }
    std::optional<std::string> suggestedCountryCode();
    std::optional<std::string> selectedCountryCode() const;

    void hasCompletedRequiredRegulatoryFlowsWithCompletionHandler(std::function<void(bool)> completion) override;
    bool guessedRegionRequiresSafetyNotice() override;
    bool selectedRegionRequiresSafetyNotice() override;
    std::shared_ptr<platform::ui::View> getMiniView() override;
    std::shared_ptr<PelwickViewController> getFullViewController() override;
    void shouldPresentSafetySettingsFlowWithCompletionHandler(std::function<void(bool)> completion) override;
    bool didApplySafetySettings() const override { return didApplySafetySettings_.load(); }
    void setDidApplySafetySettings(bool applied) override { didApplySafetySettings_ = applied; }
    bool isUserAdult() const override;

    std::shared_ptr<platform::safety::SafetySettingsPresenter> safetySettingsPresenter() override;
    void setSafetySettingsPresenter(std::shared_ptr<platform::safety::SafetySettingsPresenter> presenter);
    const std::shared_ptr<platform::safety::SafetySettingsContext>& safetySettingsContext() const { return context_; }

    // The presenter's delegate callback.
    void safetySettingsDidFinish(const std::optional<platform::safety::SafetySettingsResult>& result,
                                 const std::optional<platform::Error>& error) override;

private:
    // The decision of shouldPresentSafetySettingsFlow, on the calling thread.
    void decideSafetySettings(std::function<void(bool)> completion);

    std::weak_ptr<CountryManagerProtocol> countryManager_;
    HXPerUserState& perUserState_;
    const std::string languageCode_;
    std::shared_ptr<platform::safety::SafetySettingsContext> context_;
    std::atomic<bool> didApplySafetySettings_{false};

    std::mutex mutex_;
    bool suggestedKnown_ = false;
    std::optional<std::string> suggestedCountryCode_;
    std::shared_ptr<platform::safety::SafetySettingsPresenter> presenter_;
};
