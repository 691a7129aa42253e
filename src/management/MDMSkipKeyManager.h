#pragma once
// Whether device management skips the pane of a skip key, for the whole
// system. Three sources, first match wins: the simulated list of skipped
// panes of internal builds ("SimulatedSkipKeys", worked out on the first
// question and kept for the instance), the enrollment configuration's skip
// keys (read anew at every question, from the client's memory), and two
// managed restrictions forced to false in "corvane.applicationaccess".
//
// The state object makes one; other callers may make their own with the
// argument-less constructor: every instance reads the same sources. Any
// thread; answers at once.

#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "platform/enrollment/EnrollmentClient.h"
#include "platform/prefs/Preferences.h"

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

class MDMSkipKeyManager final : public MDMSkipKeyManagerProtocol {
public:
    static constexpr const char* kRestrictionsDomain = "corvane.applicationaccess";

    // On the process's enrollment client.
    MDMSkipKeyManager();
    explicit MDMSkipKeyManager(platform::enrollment::SkipKeyUtility skipKeyUtilities);

    bool paneSkippingIsRequired() const override;
    bool shouldSkipPane(PelwickSkipKey key) const override;

private:
    using TextSet = std::set<std::string, std::less<>>;
    const std::optional<TextSet>& simulatedPanesToSkip() const;

    platform::enrollment::SkipKeyUtility skipKeyUtilities_;
    // The managed restrictions, machine-wide (their forced values are read
    // from the domain's cache, which follows the file).
    const platform::Preferences restrictions_{kRestrictionsDomain, platform::PrefUser::Any};
    mutable std::once_flag simulatedOnce_;
    mutable std::optional<TextSet> simulatedPanesToSkip_;
};
