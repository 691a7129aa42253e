#pragma once
// The input-source service: every keyboard input source of the machine (the
// layouts and variants of the XKB layouts database, and the input methods
// with their modes, and the handwriting palette, from a resource of ours,
// "intl/InputMethods.plist"), the
// sources proposed for the keyboards of a locale, and the current user's
// enabled and selected sources.
//
// The user's state lives in the user's preference domain "corvane.Toolvane":
//   "EnabledInputSources"  array of source identifiers, in the order enabled
//   "SelectedInputSource"  the selected source's identifier
// Nothing is enabled until the first enable(); every call re-reads the domain,
// so several objects on the same user agree. The source list is read once,
// when first needed (see InputSourceCatalogue), so making the service is cheap
// and a service made only for the user's state never reads it.
// Any thread may call; members lock the object.

#include "platform/foundation/Value.h"
#include "platform/inputsources/InputSource.h"
#include "platform/inputsources/InputSourceCatalogue.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::inputsources {

class InputSourceService {
public:
    static constexpr const char* kDomain = "corvane.Toolvane";
    static constexpr const char* kEnabledKey = "EnabledInputSources";
    static constexpr const char* kSelectedKey = "SelectedInputSource";
    static constexpr const char* kDefaultLayoutsDatabase = "/usr/share/X11/xkb/rules/evdev.xml";

    // `layoutsDatabase` is a path of the system (not under the root); the
    // input methods come from the program's resources.
    // `gestureHandwriting` says whether the pointing device can take
    // handwriting; nothing on the machines we run on reports it, so it is off.
    explicit InputSourceService(std::filesystem::path layoutsDatabase = kDefaultLayoutsDatabase,
                                bool gestureHandwriting = false);

    // Every source, layouts first in the database's order, then the input
    // methods and their modes.
    const std::vector<InputSource>& allSources() const { return catalogue_->sources(); }
    // Reads the source list on a utility queue now, so that the first use
    // (a keyboard pane, a keyboard decision) finds it ready.
    void prepareInBackground() { catalogue_->prepareInBackground(); }
    std::optional<InputSource> sourceWithIdentifier(const std::string& identifier) const;
    // The sources a keyboard of the locale needs: the layout of its language
    // and region (else of its language), then the language's input methods.
    std::vector<InputSource> sourcesForKeyboardsOfLocale(const std::string& localeIdentifier) const;
    // The ASCII-capable layout a person of `language` falls back to.
    std::optional<InputSource> defaultAsciiSourceForLanguage(const std::string& language) const;
    // The ASCII-capable layout the user falls back to now: the first enabled one.
    std::optional<InputSource> currentAsciiCapableLayout() const;
    bool supportsGestureHandwriting() const { return gestureHandwriting_; }

    std::vector<std::string> enabledIdentifiers() const;
    bool isEnabled(const std::string& identifier) const;
    std::optional<std::string> selectedIdentifier() const;
    // False (and nothing changes) for an unknown source, a source whose
    // enabled state may not change, or a source that cannot be selected.
    bool enable(const std::string& identifier);
    bool disable(const std::string& identifier);
    bool select(const std::string& identifier);

    // The user's input-source preferences meant for machine-wide use.
    Dictionary machineSnapshot() const;

private:
    void store(const std::vector<std::string>& enabled, const std::optional<std::string>& selected);

    std::shared_ptr<InputSourceCatalogue> catalogue_;
    bool gestureHandwriting_ = false;
    mutable std::mutex mutex_;
};

}  // namespace platform::inputsources
