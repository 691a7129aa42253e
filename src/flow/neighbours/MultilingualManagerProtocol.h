#pragma once
// Languages, input sources and dictation languages (language-and-region
// subsystem), made before any user exists.

#include "platform/foundation/Value.h"

class MultilingualManagerProtocol {
public:
    virtual ~MultilingualManagerProtocol() = default;
    // The dictionary of the analytics event "corvane.arvenel.Kivora.multilingual".
    virtual platform::Value multilingualAnalyticsDictionary() const = 0;
    // The preferred languages in order (identifiers or language
    // dictionaries); null forgets them, so the next use recomputes them from
    // the locale.
    virtual void setLanguageOrder(const platform::Value& order) = 0;
    // Applies languages, input sources and dictation languages, all three,
    // results ignored. Blocks on the daemon: never on the main thread.
    virtual void applyLanguageKeyboardDictationSettings() = 0;
};
