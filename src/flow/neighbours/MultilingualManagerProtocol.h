#pragma once
// Languages, input sources and dictation languages (language-and-region
// subsystem), made before any user exists.
//
// Language dictionaries: {"languageIdentifier", "localizedLabel", "default"};
// dictation dictionaries: {"languageIdentifier", "localizedLabel"}. A list
// that is nothing means "not computed yet, or reset": the next read proposes
// afresh for the working locale.
//
// Threads: the list operations are asked on the main thread by the panes;
// the apply operations run on the flow's threads and may wait for the daemon
// (bounded) and for the main thread (applyKeyboardSettings), so they are
// never called on the main thread.

#include "platform/foundation/Value.h"
#include "platform/inputsources/InputSource.h"

#include <optional>
#include <string>
#include <vector>

class MultilingualManagerProtocol {
public:
    virtual ~MultilingualManagerProtocol() = default;
    // The dictionary of the analytics event "corvane.arvenel.Kivora.multilingual".
    virtual platform::Value multilingualAnalyticsDictionary() const = 0;

    // The person chose to customise (or a nearby device left the keyboards
    // to them): the customising panes may run.
    virtual bool customized() const = 0;
    virtual void setCustomized(bool customized) = 0;

    // Preferred languages.
    virtual platform::Array orderedLanguagesForCurrentLocale() = 0;
    // Identifiers or language dictionaries; nothing resets the order.
    virtual void setLanguageOrder(std::optional<platform::Array> order) = 0;
    virtual std::optional<platform::Array> currentLocaleLanguageDictionariesForLanguages(
        const std::optional<std::vector<std::string>>& identifiers) = 0;
    virtual bool applyLanguageSettings() = 0;

    // Keyboard input sources. Proposing never changes the system's sources;
    // applying does.
    virtual std::vector<platform::inputsources::InputSource> inputSourcesForCurrentLocale() = 0;
    virtual void setEnabledInputSources(std::optional<std::vector<platform::inputsources::InputSource>> sources) = 0;
    virtual bool applyKeyboardSettings() = 0;

    // Dictation languages.
    virtual std::optional<platform::Array> orderedDictationLanguagesForCurrentLocale() = 0;
    virtual platform::Array supportedDictationLanguagesForCurrentLocale() = 0;
    virtual void setPreferredDictationLanguages(std::optional<platform::Array> languages) = 0;
    virtual bool applyDictationSettings() = 0;

    // Languages, keyboards and dictation, always all three.
    virtual void applyLanguageKeyboardDictationSettings() = 0;
};
