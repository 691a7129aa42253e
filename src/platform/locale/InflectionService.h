#pragma once
// The grammatical inflection service (a stand-in): the preset inflections of
// a language, the global user inflection of the running login session, and
// whether the person may choose one at all.
//
// The presets are a resource table of ours, "<resource root>/inflection/
// presets.plist": a dictionary from language ("de", "pt-BR") to an array of
// {"Identifier", "Gender", "Description"}; a language without an entry is
// looked up by its base language ("pt" for "pt-BR"). The person may choose
// exactly when the first preferred language has presets.
//
// The global inflection is stored in the current user's preference domain
// "corvane.inflection", key "GlobalUserInflection" (absent: the identity).
// Every member may be called from any thread.

#include "platform/locale/GrammaticalInflection.h"

#include <filesystem>
#include <string>
#include <vector>

namespace platform::locale {

class InflectionService {
public:
    static constexpr const char* kPreferenceDomain = "corvane.inflection";
    static constexpr const char* kGlobalInflectionKey = "GlobalUserInflection";

    static std::filesystem::path presetsFilePath();

    // The presets of `language`, in the table's order; empty when it has none
    // or the table cannot be read. Entries that are not a valid inflection are
    // left out.
    std::vector<GrammaticalInflection> presetInflections(const std::string& language) const;
    // The presets of the first preferred language.
    std::vector<GrammaticalInflection> presetInflections() const;
    bool userMayChooseInflection() const;

    GrammaticalInflection globalUserInflection() const;
    // Stores the inflection (the identity removes the key); false when it
    // could not be written.
    bool setGlobalUserInflection(const GrammaticalInflection& inflection) const;
};

}  // namespace platform::locale
