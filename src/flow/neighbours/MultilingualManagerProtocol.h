#pragma once
// Languages, input sources and dictation languages (language-and-region
// subsystem), made before any user exists.

#include "platform/foundation/Value.h"

class MultilingualManagerProtocol {
public:
    virtual ~MultilingualManagerProtocol() = default;
    // The dictionary of the analytics event "corvane.arvenel.Kivora.multilingual".
    virtual platform::Value multilingualAnalyticsDictionary() const = 0;
};
