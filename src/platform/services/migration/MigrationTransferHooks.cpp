/*
 * Parses the transfer hooks into plain settings and plays them out as events while files are
 * copied. from() fills the settings, started() sends what belongs to the beginning, fileCopied()
 * reacts to a running count of files, and codedFindings() supplies the findings for the end.
 * Nothing records which hook has already fired: counts are compared for equality, so the caller
 * must report each count once and in turn, or a hook is skipped or repeated.
 */
#include "platform/services/migration/MigrationTransferHooks.h"

#include "platform/foundation/WholeNumber.h"
#include "platform/migration/MigrationBusNames.h"

#include <algorithm>
#include <thread>

namespace platform::services::migration {

using namespace platform::migration;

namespace {

std::string textAt(const Value& value, std::string_view key) {
    const Value* found = value.find(key);
    return found && found->stringValue() ? *found->stringValue() : std::string();
}

// The fallback is for an absent key only; a value that is present decides by its truthValue(),
// whatever its type.
bool flagAt(const Value& value, std::string_view key, bool fallback = false) {
    const Value* found = value.find(key);
    return found ? found->truthValue() : fallback;
}

// A span in seconds (whole or not); nothing for a missing, negative or absurd value.
std::chrono::milliseconds secondsAt(const Value& value, std::string_view key) {
    const Value* found = value.find(key);
    if (!found) return std::chrono::milliseconds{0};
    // A number may be stored as a real or as a whole one, so the second form is tried when the
    // first gives nothing.
    std::optional<double> seconds = found->realValue();
    if (!seconds)
        if (auto whole = wholeNumber(*found)) seconds = static_cast<double>(*whole);
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused too. 3600 is still accepted; 3601 gives no wait.
    if (!seconds || !(*seconds > 0) || *seconds > 3600) return std::chrono::milliseconds{0};
    // Fractions of a millisecond are cut off: 0.25 gives 250 ms and 0.0004 gives 0.
    return std::chrono::milliseconds(static_cast<std::int64_t>(*seconds * 1000));
}

// Called from started() when no file count is set and from fileCopied() when one is, so the same
// settings do not announce the access point in both places.
void sendAccessPoint(const MigrationTransferHooks& hooks, const MigrationTransferHooks::Send& send) {
    send(Value::dictionary({{"Event", kEventWirelessSwitch}, {"Attempting", true}, {"Manual", hooks.manualAccessPoint}}));
    send(Value::dictionary({{"Event", kEventAccessPointCreated}, {"Name", hooks.accessPointName}}));
}

}  // namespace

MigrationTransferHooks MigrationTransferHooks::from(const Value& hooks) {
    MigrationTransferHooks out;
    // Covers the null value that MigrationSources::hooksValue() gives when the file has no hooks.
    if (!hooks.dictionaryValue()) return out;
    if (const Value* files = hooks.find("SourceDisappearsAfterFiles")) out.sourceDisappearsAfterFiles = wholeNumber(*files);
    out.sourceReturns = flagAt(hooks, "SourceReturns", true);
    out.accessPointName = textAt(hooks, "AccessPointName");
    if (const Value* password = hooks.find("AccessPointPassword"); password && password->stringValue())
        out.accessPointPassword = Secret(*password->stringValue());
    out.manualAccessPoint = flagAt(hooks, "ManualAccessPoint");
    if (const Value* files = hooks.find("AccessPointAfterFiles")) out.accessPointAfterFiles = wholeNumber(*files);
    // Anything but a dictionary leaves the value null, which started() takes as no links to
    // report.
    if (const Value* connections = hooks.find("Connections"); connections && connections->dictionaryValue())
        out.connections = *connections;
    out.recommendation = textAt(hooks, "FasterInterfaceRecommendation");
    // fileCopied() does not act on this one; the caller has to ask stallsAfter().
    if (const Value* files = hooks.find("StallAfterFiles")) out.stallAfterFiles = wholeNumber(*files);
    out.outOfSpace = flagAt(hooks, "OutOfSpace");
    out.diskEncryptionWarning = flagAt(hooks, "DiskEncryptionWarning");
    out.perFile = secondsAt(hooks, "SecondsPerFile");
    out.sourceAway = secondsAt(hooks, "SourceAwaySeconds");
    return out;
}

void MigrationTransferHooks::started(const Send& send) const {
    if (!accessPointName.empty() && !accessPointAfterFiles) sendAccessPoint(*this, send);
    // One of the two is enough for the event, and the other then travels null or empty.
    if (!connections.isNull() || !recommendation.empty())
        send(Value::dictionary(
            {{"Event", kEventConnections}, {"Connections", connections}, {"Recommendation", recommendation}}));
}

// With the source set to disappear after 3 files and stay away 2 seconds, the calls for 1 and 2
// return true at once. The call for 3 reports the source missing, blocks for about 2 seconds,
// reports it back and returns true. If the source does not return, that call gives false without
// waiting.
bool MigrationTransferHooks::fileCopied(std::int64_t files, const Send& send, const Interrupted& interrupted) const {
    if (!accessPointName.empty() && accessPointAfterFiles && files == *accessPointAfterFiles)
        sendAccessPoint(*this, send);
    if (!sourceDisappearsAfterFiles || files != *sourceDisappearsAfterFiles) return true;
    send(Value::dictionary({{"Event", kEventSourceMissing}, {"Missing", true}}));
    if (!sourceReturns) return false;
    // A wait cut short still reports the source as back and returns true, so the caller must check
    // for cancellation itself.
    wait(sourceAway, interrupted);
    send(Value::dictionary({{"Event", kEventSourceMissing}, {"Missing", false}}));
    return true;
}

void MigrationTransferHooks::wait(std::chrono::milliseconds span, const Interrupted& interrupted) {
    // The steady clock keeps a change of the system time from stretching or cutting the wait.
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
        // The function may be empty, as it is by default in fileCopied(), and calling an empty one
        // would throw.
        if (interrupted && interrupted()) return;
        // Sleeps in short steps so that an interruption is noticed soon, with the last step cut to
        // what is left: 50 ms is slept as roughly 20, 20 and 10.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(20), until - std::chrono::steady_clock::now()));
    }
}

// Both findings can be present together; with neither set the array is empty, not null.
Value MigrationTransferHooks::codedFindings() const {
    Array findings;
    if (outOfSpace)
        findings.push_back(Value::dictionary({{"Code", std::int64_t{kFindingOutOfSpace}},
                                              {"Text", "This computer ran out of space."}}));
    if (diskEncryptionWarning)
        findings.push_back(Value::dictionary({{"Code", std::int64_t{kFindingDiskEncryption}},
                                              {"Text", "Disk encryption should be turned on again."}}));
    return Value(std::move(findings));
}

}  // namespace platform::services::migration
