#pragma once
// Finds the data files a migration left beside the applications it moved
// aside as incompatible (the system's under "/data/", the user's in the
// home folder), reads the applications they name, and has the daemon delete
// the files, so the next run of setup does not show them again. The
// quarantine folders and the applications in them stay.
//
// hasIncompatibleSoftware blocks while the per-user agent answers the home
// folder (at most kHomeFolderBound; past it only the system's file counts),
// so the flow item asks it on the flow's queue; the pane's later call
// answers from the kept list. Any thread; one collection at a time.

#include "flow/neighbours/IncompatibleSoftwareManagerProtocol.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Value.h"

#include <chrono>
#include <mutex>

class HXSAConnectionProtocol;

class IncompatibleSoftwareManager : public IncompatibleSoftwareManagerProtocol {
public:
    // The agent's own bound for the home folder.
    static constexpr platform::Duration kHomeFolderBound = std::chrono::minutes(2);

    explicit IncompatibleSoftwareManager(std::shared_ptr<HXSAConnectionProtocol> daemon);

    bool hasIncompatibleSoftware(const std::shared_ptr<HXUAProtocol>& useragent) override;
    bool movedSoftware() const override;
    void setMovedSoftware(bool moved) override;
    std::optional<std::vector<IncompatibleSoftwareRecord>> incompatibleSoftwareInfo() const override;
    void setIncompatibleSoftwareInfo(std::optional<std::vector<IncompatibleSoftwareRecord>> info) override;

    // The system's quarantine folder and the one in a home folder.
    static std::string systemQuarantineFolder();
    static std::string homeQuarantineFolder(const std::string& home);
    static std::string dataFileOf(const std::string& folder);

private:
    std::optional<std::string> userHome(const std::shared_ptr<HXUAProtocol>& useragent);
    void collectIncompatibleSoftware(const std::optional<std::string>& homeDirectory);
    void processFolderPath(const std::string& folder, std::vector<IncompatibleSoftwareRecord>& records);
    static void processAppDataArray(const std::vector<platform::Value>& entries,
                                    std::vector<IncompatibleSoftwareRecord>& records);
    void removeDataFile(const std::string& file, const char* failureFormat);

    std::shared_ptr<HXSAConnectionProtocol> daemon_;
    std::mutex collecting_;  // held through a whole hasIncompatibleSoftware
    mutable std::mutex mutex_;
    bool movedSoftware_ = false;
    std::optional<std::vector<IncompatibleSoftwareRecord>> info_;
};
