#pragma once
// The program's client of the migration framework's source scanner: the
// sources it found, mount, mount with credentials, unmount, the final
// selection, shares added by address and the scheme probe.
//
// Each completion runs exactly once, on the connection's queue: with the
// answer, or with the failure default (no sources, false, no scheme) when the
// framework refused, is gone or stayed silent past the operation's bound.
// After attach() the listener hears the scanner's notices and, once, the
// loss of the framework.

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/migration/MigrationConnection.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::migration {

class MigrationScannerListener {
public:
    virtual ~MigrationScannerListener() = default;
    // A dictionary whose "Event" is one of MigrationScannerBusNames.h's notices.
    virtual void scannerEvent(const Value& event) = 0;
    virtual void scannerConnectionLost() = 0;
};

class MigrationScannerClient {
public:
    // The listener is held weakly.
    static std::shared_ptr<MigrationScannerClient> make(std::weak_ptr<MigrationScannerListener> listener,
                                                        std::string busAddress = {});

    void attach(std::function<void(Value systems)> done);
    void mount(const std::string& id, std::function<void(bool accepted)> done);
    void mountWithCredentials(const std::string& id, Secret credentials, std::function<void(bool accepted)> done);
    void unmount(const std::string& id, std::function<void(bool accepted)> done);
    void setFinalSelection(const std::string& id, std::function<void(bool recorded)> done);
    void addRemoteShare(const std::string& url, std::function<void(bool added)> done);
    void probeScheme(const std::string& host, std::function<void(std::string scheme)> done);
    // A source made for a dated backup record (an empty dictionary when none
    // could be, or the framework did not answer).
    void createSystemForBackup(const Value& record, std::function<void(Value source)> done);
    // Nearby devices that answer the advertisement arrive as notices.
    void advertiseToNearbyDevices(std::function<void(bool advertising)> done);

private:
    struct Token {};

public:
    MigrationScannerClient(Token, std::shared_ptr<MigrationConnection> connection);

private:
    void yesNo(const char* member, ipc::Arguments arguments, std::function<void(bool)> done);

    std::shared_ptr<MigrationConnection> connection_;
};

}  // namespace platform::migration
