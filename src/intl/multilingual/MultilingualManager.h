#pragma once
// The model behind the language, keyboard and dictation panes: for the
// working locale of setup it proposes the preferred languages, the keyboard
// input sources and the dictation languages, keeps the person's edits, and
// applies them: the language list machine-wide (through the daemon) and for
// the user, the enabled and selected input sources with their preferences
// copied to the machine, and the preferred dictation languages.
//
// One per run before any user exists, made by the state object right after
// the country model; it holds the state object without owning it. The panes
// ask the lists on the main thread; the flow items apply from their own
// threads. Proposing never changes the system; applying does.

#include "flow/neighbours/MultilingualManagerProtocol.h"
#include "intl/multilingual/MultilingualRules.h"
#include "platform/inputsources/InputSourceService.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CloudConfigurationManagerProtocol;
class SetupStateManager;

// What the model reaches of the system besides the state object.
struct MultilingualSystem {
    std::shared_ptr<platform::inputsources::InputSourceService> inputSources;
    // Posts a notification to every process (no object, no user information).
    std::function<void(const std::string&)> postNotification;
    // Runs work on the main thread and returns when it is done.
    std::function<void(const std::function<void()>&)> onMainThreadAndWait;
    // The window server's input-source switching shortcut (hot key 60).
    std::function<bool()> switchingHotKeyEnabled;
    std::function<void()> enableSwitchingHotKey;

    // The real system: the toolkit's window server and main queue (the
    // caller gives the input-source service, which is shared with the panes).
    static MultilingualSystem standard();
};

class MultilingualManager : public MultilingualManagerProtocol {
public:
    using InputSource = platform::inputsources::InputSource;

    static constexpr const char* kLanguagesKey = "CorvaneLanguages";
    static constexpr const char* kLanguagesChangedNotification = "CorvaneLanguagePreferencesChangedNotification";
    static constexpr const char* kInputSourceDomain = "corvane.Toolvane";
    static constexpr int kSwitchingHotKey = 60;

    MultilingualManager(SetupStateManager& setupStateManager, MultilingualSystem system);

    // The working locale of setup: a testing locale, the debug value
    // "SimulateLocale", else the process's current locale with the
    // enrollment's language and region put in (when the enrollment gives a
    // language and the result is an available locale).
    static std::string currentLocale();
    // The enrollment configuration the working locale follows: the one of
    // the state object that made the model last (the process has one); held
    // weakly, so a configuration that is gone counts as absent.
    static void setCloudConfigurationManager(std::weak_ptr<const CloudConfigurationManagerProtocol> configuration);
    static std::vector<std::string> defaultLanguagesForMultilingualSetup();
    static std::optional<std::string> testingLocaleID();
    static void setTestingLocaleID(std::optional<std::string> identifier);
    static std::optional<std::string> testingLanguageID();
    static void setTestingLanguageID(std::optional<std::string> identifier);

    platform::Value multilingualAnalyticsDictionary() const override;
    bool customized() const override;
    void setCustomized(bool customized) override;

    platform::Array orderedLanguagesForCurrentLocale() override;
    void setLanguageOrder(std::optional<platform::Array> order) override;
    std::optional<platform::Array> currentLocaleLanguageDictionariesForLanguages(
        const std::optional<std::vector<std::string>>& identifiers) override;
    static std::vector<std::string> languageListFromLanguageDictionaries(const platform::Array& dictionaries);
    bool applyLanguageSettings() override;

    std::vector<InputSource> inputSourcesForCurrentLocale() override;
    std::optional<std::vector<InputSource>> enabledInputSources() const;
    void setEnabledInputSources(std::optional<std::vector<InputSource>> sources) override;
    // Main thread: enables exactly the chosen sources and selects the first.
    void enableInputSources();
    bool applyKeyboardSettings() override;

    std::optional<platform::Array> orderedDictationLanguagesForCurrentLocale() override;
    platform::Array supportedDictationLanguagesForCurrentLocale() override;
    std::optional<platform::Array> currentLocaleDictationLanguageDictionariesForLanguages(
        const std::optional<std::vector<std::string>>& identifiers);
    static std::string localizedDictationLanguageLabelForLanguage(const std::string& identifier);
    static std::string countryWithDialectDisplayStringForLocale(const std::string& identifier);
    void setPreferredDictationLanguages(std::optional<platform::Array> languages) override;
    bool applyDictationSettings() override;

    bool applySettings();
    void applyLanguageKeyboardDictationSettings() override;

    // Orders dictation dictionaries by label, locale-aware and case-insensitively.
    static bool compareLocalizedLabel(const platform::Value& a, const platform::Value& b);

private:
    std::optional<platform::Array> languageOrderCopy() const;

    SetupStateManager& setupStateManager_;
    MultilingualSystem system_;
    mutable std::mutex mutex_;
    bool customized_ = false;
    std::optional<std::vector<InputSource>> enabledInputSources_;
    std::optional<platform::Array> languageOrder_;
    std::optional<platform::Array> dictationLanguages_;
    std::optional<std::string> caLanguages_;
    std::optional<std::string> caInputSources_;
    std::optional<std::string> caDictationLanguages_;
};
