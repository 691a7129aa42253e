#pragma once
// Finds the preference pane of an identifier ("DateAndTime/TimeZone") and
// creates its principal object. The panes the machine carries are known to
// the shared loader; a test may put its own in their place. Main thread only.

#include "platform/prefpanes/PreferencePane.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform::prefpanes {

class PreferencePaneLoader {
public:
    using Factory = std::function<std::shared_ptr<PreferencePane>()>;

    static PreferencePaneLoader& shared();

    // Replaces the pane of `identifier` (an empty factory removes it).
    void registerPane(const std::string& identifier, Factory factory);
    bool hasPane(const std::string& identifier) const { return factories_.count(identifier) != 0; }
    // The pane's principal object; nothing when no pane has the identifier
    // or it could not be created.
    std::shared_ptr<PreferencePane> load(const std::string& identifier) const;

private:
    PreferencePaneLoader();
    std::map<std::string, Factory, std::less<>> factories_;
};

}  // namespace platform::prefpanes
