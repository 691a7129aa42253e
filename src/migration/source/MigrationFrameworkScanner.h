#pragma once
// The shared source scanner over the migration framework's bus client: it
// attaches once, keeps one object per source, applies the scanner's notices
// on the main queue and tells the picker's listeners and the hub's scanner
// clients (the framework's loss, a locked source volume to unlock). Calls the framework refuses or leaves
// unanswered past their bound end as the source's failed state, once.

#include "migration/hub/MigrationHubServices.h"
#include "migration/source/SourceScanner.h"
#include "platform/migration/MigrationScannerClient.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class MigrationFrameworkScanner final : public SourceScanner,
                                        public MigrationSystemScannerProtocol,
                                        public platform::migration::MigrationScannerListener,
                                        public std::enable_shared_from_this<MigrationFrameworkScanner> {
    struct Token {};

public:
    // Attaches to the framework at `busAddress` (empty: the system bus); the
    // sources arrive on the main queue.
    static std::shared_ptr<MigrationFrameworkScanner> make(std::string busAddress = {});
    explicit MigrationFrameworkScanner(Token) {}
    // The process's scanner on the system bus, made on first use (main thread).
    static std::shared_ptr<MigrationFrameworkScanner> shared();

    // --- The hub's scanner clients
    void addClient(std::weak_ptr<MigrationScannerClient> client) override;
    void removeClient(const MigrationScannerClient* client) override;

    // --- The picker's scanner
    void addListener(std::weak_ptr<SourceScannerListener> listener) override;
    void removeListener(const SourceScannerListener* listener) override;
    std::vector<SourceSystemPtr> displaySystems() const override;
    SourceSystemPtr systemWithIdentifier(const std::string& identifier) const override;
    void setDisplayFilter(SourceDisplayFilter filter) override;
    void mount(const SourceSystemPtr& system) override;
    void mountWithCredentials(const SourceSystemPtr& system, platform::Secret credentials) override;
    void unmount(const SourceSystemPtr& system) override;
    void setFinalSelection(const std::string& identifier) override;
    bool isFinalSelection(const SourceSystemPtr& system) const override;
    void addRemoteShare(const std::string& url) override;
    void probeScheme(const std::string& host, std::function<void(std::string scheme)> done) override;
    void createSystemForBackup(const platform::Value& record, std::function<void(std::string identifier)> done) override;
    std::string nearbyDevicePasscode() const override { return nearbyDevicePasscode_; }
    void advertiseToNearbyDevices() override;

    // --- The framework's notices (connection queue)
    void scannerEvent(const platform::Value& event) override;
    void scannerConnectionLost() override;

    bool attached() const { return attached_; }

private:
    void attach(std::string busAddress);
    void applySystems(const platform::Value& systems);
    void applyEvent(const platform::Value& event);
    void mountAnswered(const std::string& identifier, bool accepted);
    void notify(const std::function<void(SourceScannerListener&)>& tell);
    void onMain(std::function<void(MigrationFrameworkScanner&)> work);

    std::shared_ptr<platform::migration::MigrationScannerClient> client_;
    std::vector<SourceSystemPtr> systems_;
    // Sources made for dated backups: found by identifier, not displayed.
    std::vector<SourceSystemPtr> created_;
    SourceDisplayFilter filter_ = SourceDisplayFilter::All;
    std::optional<std::string> finalSelection_;
    std::vector<std::weak_ptr<SourceScannerListener>> listeners_;
    std::vector<std::weak_ptr<MigrationScannerClient>> clients_;
    bool attached_ = false;
    std::string nearbyDevicePasscode_;
};
