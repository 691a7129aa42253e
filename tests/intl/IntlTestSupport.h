#pragma once
// What the tests of terms of address, accessibility and time zone share: a
// preset table of our own under a resource folder, and a machine (temporary
// root, the tester's home, the person's language) for the items that are
// tested without a window.

#include "flow/state/HXPerUserState.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "platform/prefs/Preferences.h"
#include "support/TempRoot.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace intl_testing {

// German: three forms; Spanish: two and one without a gender; English: none.
inline void writePresetTable(const std::filesystem::path& resources) {
    using platform::Value;
    auto preset = [](const char* id, int gender, const char* text) {
        return Value::dictionary({{"Identifier", id}, {"Gender", gender}, {"Description", text}});
    };
    const Value table = Value::dictionary({
        {"de", Value::array({preset("feminine", 2, "Weiblich"), preset("masculine", 1, "Männlich"),
                             preset("neuter", 3, "Neutral")})},
        {"es", Value::array({preset("feminine", 2, "Femenino"), preset("masculine", 1, "Masculino"),
                             preset("neutral", 0, "Neutro")})},
    });
    std::filesystem::create_directories(resources / "inflection");
    std::ofstream(resources / "inflection" / "presets.plist") << platform::plist::serialize(table);
}

class Machine {
public:
    explicit Machine(std::vector<std::string> languages = {"de"})
        : previousResources_(platform::StringTable::resourceRoot()) {
        platform::Preferences::resetProcessState();
        platform::Preferences::setCurrentUserHome("/home/tester");
        HXPerUserState::resetCurrentPerUserStateForTesting();
        writePresetTable(root.path() / "resources");
        platform::StringTable::setResourceRoot(root.path() / "resources");
        platform::StringTable::setPreferredLanguages(std::move(languages));
        platform::StringTable::clearCache();
    }
    ~Machine() {
        platform::StringTable::setResourceRoot(previousResources_);
        platform::StringTable::setPreferredLanguages({});
        platform::StringTable::clearCache();
        platform::Preferences::resetProcessState();
        HXPerUserState::resetCurrentPerUserStateForTesting();
    }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    testing_support::TempRoot root;

private:
    std::filesystem::path previousResources_;
};

}  // namespace intl_testing
