#pragma once
// The migration framework's shared source scanner as the source picker uses
// it: the sources on display (in the scanner's order, filtered), lookups by
// identifier, mounting, the final selection, shares added by address and the
// scheme probe. Notices reach listeners on the main queue.

#include "migration/source/MigrationSourceSystem.h"
#include "platform/foundation/Secret.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class SourceScannerListener {
public:
    virtual ~SourceScannerListener() = default;
    virtual void systemAdded(const SourceSystemPtr& system) { (void)system; }
    virtual void systemRemoved(const SourceSystemPtr& system) { (void)system; }
    // A property of a source changed: "state", "sourceKnowsPasscode" or "networkState".
    virtual void systemChanged(const std::string& keyPath, const SourceSystemPtr& system) {
        (void)keyPath;
        (void)system;
    }
    // The sources on display changed (added, removed, filtered).
    virtual void displaySystemsChanged() {}
    virtual void scannerDaemonConnectionLost() {}
    // A network source answered the nearby-device advertisement.
    virtual void nearbyDeviceResponded(const SourceSystemPtr& system) { (void)system; }
};

// Which sources the grid shows.
enum class SourceDisplayFilter { All, WindowsOnly, ExcludingWindows };

class SourceScanner {
public:
    virtual ~SourceScanner() = default;
    virtual void addListener(std::weak_ptr<SourceScannerListener> listener) = 0;
    virtual void removeListener(const SourceScannerListener* listener) = 0;

    virtual std::vector<SourceSystemPtr> displaySystems() const = 0;
    // Any source the scanner knows, children included.
    virtual SourceSystemPtr systemWithIdentifier(const std::string& identifier) const = 0;
    virtual void setDisplayFilter(SourceDisplayFilter filter) = 0;

    // A failed or silent call ends as the source's failed state (4).
    virtual void mount(const SourceSystemPtr& system) = 0;
    virtual void mountWithCredentials(const SourceSystemPtr& system, platform::Secret credentials) = 0;
    virtual void unmount(const SourceSystemPtr& system) = 0;
    // Unlocks or mounts, as the source offers.
    virtual void performAvailableAction(const SourceSystemPtr& system) { mount(system); }

    virtual void setFinalSelection(const std::string& identifier) = 0;
    virtual bool isFinalSelection(const SourceSystemPtr& system) const = 0;
    virtual void addRemoteShare(const std::string& url) = 0;
    // The scheme to mount a host with; "" when none answers. Done on the main queue.
    virtual void probeScheme(const std::string& host, std::function<void(std::string scheme)> done) = 0;
    // Makes a source for a dated backup record ("mount_point", "daDisk_id",
    // "remoteDisk_id", "volume_info"); `done` gets its identifier ("" when
    // none could be made) on the main queue, after systemWithIdentifier knows it.
    virtual void createSystemForBackup(const platform::Value& record, std::function<void(std::string identifier)> done) {
        (void)record;
        done({});
    }
    // The passcode a nearby device answered with (a UUID's text).
    virtual std::string nearbyDevicePasscode() const { return {}; }
    // Nearby devices that answer are told to listeners (nearbyDeviceResponded).
    virtual void advertiseToNearbyDevices() {}
};
