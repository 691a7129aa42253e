#pragma once
// The country model of a first-boot setup: which countries the country pane
// offers first, the rows it shows, the country the person chose, and the
// writes of the chosen country, locale and preferred languages for every user
// of the machine (through the system-administration daemon) and for the
// current user.
//
// The state object makes one per process. The suggestions come from three
// sources, the first that yields a valid code winning: the firmware override
// "lca_wifi_country_override", the language chooser's guesses, the codes the
// Wi-Fi networks around advertise.
//
// Threads: the lists and the choice are read and set on the main thread.
// The first list (the suggestions, every country's name in the reading
// language, sorted by ICU's collation) costs milliseconds that the first
// window must not wait for: it is made on the first call that needs it, on
// whatever thread makes that call, and prepareInBackground() makes it on a
// queue ahead of the first use. A first use while it is being made waits for
// it to end; it reads local files and asks ICU only, so that wait is the work
// itself.
// setSystemLocaleWithISOCode() waits for the daemon, at most kHXReplyWait
// per write, and so runs on a background thread (the country flow item's
// commit); setSystemCountryWithISOCode() does not wait.

#include "flow/neighbours/CountryManagerProtocol.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class HXSAConnectionProtocol;

class CountryManager : public CountryManagerProtocol {
public:
    using Codes = std::vector<std::string>;

    // Where the raw codes come from; each answers nothing when its source has none.
    struct Sources {
        std::function<std::optional<std::string>()> firmwareOverride;
        std::function<std::optional<Codes>()> languageChooserGuesses;
        std::function<std::optional<Codes>()> wifiCountryCodes;
    };
    // The firmware-variable store, and no language chooser or Wi-Fi codes.
    static Sources defaultSources();

    CountryManager(std::shared_ptr<HXSAConnectionProtocol> daemon, Sources sources);

    // Makes the first list on a user-initiated queue now; only the first
    // call queues it. The queued work holds the model only weakly: a model
    // dropped before it runs is not made.
    static void prepareInBackground(const std::shared_ptr<CountryManager>& manager);

    // CountryManagerProtocol.
    platform::Value userSelectedCountry() const override;

    void setUserSelectedCountry(platform::Value record);
    // Whether the chosen country is one of the suggestions the shown list
    // was built from.
    bool userSelectedSuggestedCountry() const;

    // CountryManagerProtocol: the suggestions, an array of ISO codes, or null
    // when no source has a valid code. The legal rules ask through the
    // protocol, so this is the one answer every caller gets.
    platform::Value suggestedCountryCodes() const override;
    // Whether a source has a valid code now (the pane waits for one).
    bool hasSuggestions() const;
    // Builds the shown list again from the suggestions in the reading locale;
    // answers whether there were any (as hasSuggestions would, without asking
    // the sources a second time).
    bool refreshCountryLists();
    // The rows of the country table (records and at most one separator).
    platform::Array countriesShownToTheUser() const;

    std::optional<std::string> userSelectedLocaleIdentifier() const override;
    std::optional<std::string> languageBasedAssetName() const;
    // The chosen country's name in "en-US".
    std::optional<std::string> selectedCountryNameInEnglish() const;
    bool locationServicesAllowedInSelectedCountry() const;
    void refreshLanguageBasedAssetNameForCountry(const std::optional<std::string>& region);

    // "Country" and "corvane.CorvaneModemSettingTool.LastCountryCode" for every
    // user (through the daemon; the reply is only logged) and for the current user.
    void setSystemCountryWithISOCode(const std::string& code);
    // "CorvaneLocale" (the device language, script kept, in the region) and,
    // for a non-empty code, "CorvaneLanguages" (that language in the region
    // and the locale data's fallbacks of it), for every user (waiting for the
    // daemon) and for the current user; returns the languages written (empty
    // when none were).
    Codes setSystemLocaleWithISOCode(const std::string& code);

    // The canonical identifier (BCP 47) of the first of the process's
    // preferred languages: "zh-Hant-HK", "en-US". The multilingual analytics
    // report it as the primary language.
    static std::optional<std::string> currentISOLanguageCode();
    // "Country" as this program's preferences see it.
    static std::optional<std::string> systemISOCountryCode();
    // The globe animation of a region's area in the UN M.49 hierarchy.
    static std::optional<std::string> globeAssetNameForAreaCode(int code);
    // The reading locale of the lists: the first preferred language, or "en-US".
    static std::string readingLocale();

private:
    // The first list, the log line that counts it and the globe of the
    // reading language, made once.
    void ensurePrepared() const;
    void prepare();
    std::optional<Codes> suggestions() const;
    bool refreshLists();
    void refreshAssetName(const std::optional<std::string>& region);
    const platform::Value& aliasDict() const;
    // A machine-wide write through the daemon, waited for within the reply
    // bound: a daemon that never answers counts as a failed write.
    bool writeMachineDefaults(const platform::Value& values);

    std::shared_ptr<HXSAConnectionProtocol> daemon_;
    Sources sources_;
    mutable std::mutex mutex_;
    platform::Value userSelectedCountry_;
    platform::Array shown_;
    Codes lastSuggestions_;
    std::string shownLocale_;
    std::optional<std::string> userSelectedLocaleIdentifier_;
    std::optional<std::string> languageBasedAssetName_;
    mutable std::once_flag preparedOnce_;
    std::atomic<bool> preparationQueued_{false};
    // Read once on first use, then only read.
    mutable std::once_flag aliasOnce_;
    mutable platform::Value aliasDict_;
    mutable std::once_flag overrideOnce_;
    mutable std::optional<std::string> firmwareOverride_;
};
