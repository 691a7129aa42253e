/*
 * Works out one phase's screen from the configuration alone, keeping nothing between calls. Each
 * field is read on its own through flagAt or textAt from the phase's dictionary, so a missing or
 * wrongly typed entry falls back to its default without disturbing the others. Only the fallback
 * for whether the phase runs depends on the rest of the configuration.
 */
#include "platform/enrollment/WelcomeScreen.h"

#include "platform/enrollment/EnrollmentBusNames.h"

#include <string_view>

namespace platform::enrollment {
namespace {

constexpr const char* kDefaultTitle = "Remote Management";
constexpr const char* kDefaultBody =
    "Your organisation can automatically configure this computer. Continue to enrol it in remote management.";
constexpr const char* kDefaultCancelTitle = "Not Now";
constexpr const char* kDefaultFailureBody =
    "This computer could not be enrolled in remote management. Check the network connection and try again.";

// Only a real boolean counts; a value of another type gives the fallback, just as a missing key
// does.
bool flagAt(const Value& dictionary, std::string_view key, bool fallback) {
    const Value* value = dictionary.find(key);
    if (!value || !value->isBool()) return fallback;
    return value->truthValue();
}

std::string textAt(const Value& dictionary, std::string_view key, const char* fallback) {
    const Value* value = dictionary.find(key);
    return value && value->stringValue() ? *value->stringValue() : std::string(fallback);
}

// The single-sign-on entry asks to register before management enrolment.
bool authenticatesDuringDeviceConfiguration(const EnrollmentConfiguration& configuration) {
    if (!configuration.setupInformation) return false;
    const Value* entry = configuration.setupInformation->find(kPlatformSSOEntryKey);
    if (!entry || !entry->isDictionary()) return false;
    const Value* flag = entry->find(kAuthenticateDuringDeviceConfigurationKey);
    return flag && flag->truthValue();
}

}  // namespace

WelcomeScreen WelcomeScreen::forPhase(const EnrollmentConfiguration& configuration, int phase) {
    WelcomeScreen screen;
    // The screen returned here carries the struct's own defaults: it does not run and its texts
    // are empty, not the default texts above.
    if (phase != 1 && phase != 2) return screen;
    const bool shown = configuration.managed && configuration.showRemoteManagementPane;
    // Phase 2 needs all that phase 1 needs plus the single-sign-on flag, which is not looked up
    // when `shown` is false.
    const bool runs = phase == 1 ? shown : shown && authenticatesDuringDeviceConfiguration(configuration);

    // Starting from an empty dictionary lets a configuration without an entry for this phase take
    // the same path below, with every lookup missing and giving its default.
    Value entry{Dictionary{}};
    if (configuration.remoteManagementScreens) {
        const Value* found = configuration.remoteManagementScreens->find(std::to_string(phase));
        if (found && found->isDictionary()) entry = *found;
    }
    // An explicit "NeedsToRun" wins in both directions: true runs the phase even on an unmanaged
    // machine, false suppresses it even where `runs` is true.
    screen.needsToRun = flagAt(entry, "NeedsToRun", runs);
    screen.allowsBack = flagAt(entry, "AllowsBack", true);
    screen.title = textAt(entry, "Title", kDefaultTitle);
    screen.body = textAt(entry, "Body", kDefaultBody);
    // Elements that are not text are skipped and the rest keep their order, so "Mail", 3,
    // "Calendar" lists two items.
    if (const Value* items = entry.find("Items"); items && items->arrayValue())
        for (const Value& item : *items->arrayValue())
            if (const std::string* text = item.stringValue()) screen.items.push_back(*text);
    screen.continueAnswer = flagAt(entry, "ContinueAnswer", true);
    screen.backAnswer = flagAt(entry, "BackAnswer", true);
    screen.completesEnrollment = flagAt(entry, "CompletesEnrollment", true);
    screen.offersCancel = flagAt(entry, "OffersCancel", false);
    screen.cancelTitle = textAt(entry, "CancelTitle", kDefaultCancelTitle);
    screen.cancelAnswer = flagAt(entry, "CancelAnswer", true);
    screen.failureBody = textAt(entry, "FailureBody", kDefaultFailureBody);
    return screen;
}

}  // namespace platform::enrollment
