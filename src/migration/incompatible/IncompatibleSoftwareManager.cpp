/*
 * Turns the data files of two quarantine folders into one kept list of records.
 * hasIncompatibleSoftware looks for the files, asks the agent for the home folder, and collects
 * only when a file is there: home records first, then the system's, each followed by a request to
 * the daemon to delete the file. collecting_ serialises the whole search, while mutex_ covers only
 * info_ and movedSoftware_, so the getters do not wait for a search. collecting_ is taken before
 * mutex_, never the other way round.
 */
#include "migration/incompatible/IncompatibleSoftwareManager.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "platform/dispatch/BoundedWait.h"
#include "platform/foundation/FileURL.h"
#include "platform/fs/Root.h"
#include "platform/migration/IncompatibleApplicationFolder.h"

#include <filesystem>
#include <fmt/format.h>

using platform::migration::IncompatibleApplicationFolder;

namespace {

bool existsUnderRoot(const std::string& path) {
    std::error_code error;
    // The error_code overload returns false when the path cannot be examined, so such a path
    // counts as absent.
    return std::filesystem::exists(platform::fs::underRoot(path), error);
}

std::string describe(const std::vector<IncompatibleSoftwareRecord>& records) {
    std::string text = "(";
    for (const auto& record : records) {
        text += fmt::format("{}{{name = \"{}\"; blurb = \"{}\";}}", text.size() > 1 ? ", " : "", record.name,
                            record.blurb);
    }
    return text + ")";
}

}  // namespace

IncompatibleSoftwareManager::IncompatibleSoftwareManager(std::shared_ptr<HXSAConnectionProtocol> daemon)
    : daemon_(std::move(daemon)) {}

std::string IncompatibleSoftwareManager::systemQuarantineFolder() {
    return "/data/" + IncompatibleApplicationFolder::quarantineRelativePath();
}

std::string IncompatibleSoftwareManager::homeQuarantineFolder(const std::string& home) {
    // Trailing slashes go first so that the join gives a single one: "/home/x//" becomes "/home/x"
    // before the folder is added.
    std::string folder = home;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + "/" + IncompatibleApplicationFolder::quarantineRelativePath();
}

std::string IncompatibleSoftwareManager::dataFileOf(const std::string& folder) {
    return folder + "/" + IncompatibleApplicationFolder::dataFileName();
}

bool IncompatibleSoftwareManager::hasIncompatibleSoftware(const std::shared_ptr<HXUAProtocol>& useragent) {
    std::lock_guard collecting(collecting_);
    // A kept list answers at once, even an empty one, which means false. When no data file is
    // found no list is kept, so the next call looks again.
    if (auto info = incompatibleSoftwareInfo()) return !info->empty();

    bool mightExist = false;
    if (existsUnderRoot(dataFileOf(systemQuarantineFolder()))) {
        HXLog("Might have incompatible software in root folder.");
        mightExist = true;
    }
    std::optional<std::string> home;
    if (useragent) {
        home = userHome(useragent);
        if (home && existsUnderRoot(dataFileOf(homeQuarantineFolder(*home)))) {
            HXLog("Might have incompatible software in user's home folder.");
            mightExist = true;
        }
    }
    // One file is enough to try both folders; processFolderPath passes over one that is absent.
    if (mightExist) collectIncompatibleSoftware(home);

    const auto info = incompatibleSoftwareInfo();
    if (info && !info->empty())
        HXLog(fmt::format("Found incompatible software: {}", describe(*info)));
    else if (mightExist)
        HXLog("No incompatible software info found despite reports of software existing");
    else
        HXLog("No incompatible software found.");
    return info && !info->empty();
}

std::optional<std::string> IncompatibleSoftwareManager::userHome(const std::shared_ptr<HXUAProtocol>& useragent) {
    auto answered = platform::BoundedWait::make(kHomeFolderBound);
    // Shared with the callback, which may run after this method has timed out and returned; a
    // plain local would be gone by then.
    auto home = std::make_shared<std::optional<std::string>>();
    useragent->getUserHome([answered, home](std::optional<std::string> value) {
        // Writes only if the claim succeeds, so an answer refused by the wait leaves the value
        // untouched.
        if (answered->claim()) *home = std::move(value);
        answered->signal();
    });
    if (!answered->wait()) {
        HXLog("Timed out asking the user agent for the home folder; only the system folder counts");
        return std::nullopt;
    }
    // An empty home would turn the quarantine path into one directly under "/", so it counts as no
    // answer.
    if (*home && (*home)->empty()) return std::nullopt;
    return *home;
}

void IncompatibleSoftwareManager::collectIncompatibleSoftware(const std::optional<std::string>& homeDirectory) {
    std::vector<IncompatibleSoftwareRecord> records;
    if (homeDirectory) {
        const std::string folder = homeQuarantineFolder(*homeDirectory);
        processFolderPath(folder, records);
        removeDataFile(dataFileOf(folder),
                       "Unable to remove incompatible home directory application data file at path: {}");
    }
    const std::string folder = systemQuarantineFolder();
    processFolderPath(folder, records);
    removeDataFile(dataFileOf(folder), "Unable to remove system directory incompatible application data file at path: {}");

    // Taken only now, after the folder reads and removal requests, so a getter waits just for the
    // swap. An empty result is kept too and stops later searches.
    std::lock_guard lock(mutex_);
    // Only ever raised here: an empty collection does not clear a value set earlier.
    if (!records.empty()) movedSoftware_ = true;
    info_ = std::move(records);
}

void IncompatibleSoftwareManager::processFolderPath(const std::string& folder,
                                                    std::vector<IncompatibleSoftwareRecord>& records) {
    if (!existsUnderRoot(folder)) return;
    if (auto entries = IncompatibleApplicationFolder::read(folder)) processAppDataArray(*entries, records);
}

void IncompatibleSoftwareManager::processAppDataArray(const std::vector<platform::Value>& entries,
                                                      std::vector<IncompatibleSoftwareRecord>& records) {
    for (const platform::Value& entry : entries) {
        const platform::Value* name = entry.find(IncompatibleApplicationFolder::kApplicationNameKey);
        const platform::Value* blurb = entry.find(IncompatibleApplicationFolder::kBlurbKey);
        auto localizedName = name ? IncompatibleApplicationFolder::localizedText(*name) : std::nullopt;
        auto localizedBlurb = blurb ? IncompatibleApplicationFolder::localizedText(*blurb) : std::nullopt;
        // A missing key and a text that gives no localized form are treated alike: the entry is
        // skipped and the rest go on.
        if (!localizedName || !localizedBlurb) {
            HXLog(fmt::format("Skipping item: {} due to missing info.", entry.description()));
            continue;
        }
        records.push_back({std::move(*localizedName), std::move(*localizedBlurb)});
    }
}

void IncompatibleSoftwareManager::removeDataFile(const std::string& file, const char* failureFormat) {
    // Without a daemon the file stays and the failure is logged at once.
    if (!daemon_) {
        HXLog(fmt::format(fmt::runtime(failureFormat), file));
        return;
    }
    // Copied into the callback along with the path, since the answer may come after this call has
    // returned.
    const std::string format = failureFormat;
    daemon_->removeIncompatibleApplicationDataFileAtRoot(platform::fileURLForPath(file), [file, format](bool removed) {
        if (!removed) HXLog(fmt::format(fmt::runtime(format), file));
    });
}

bool IncompatibleSoftwareManager::movedSoftware() const {
    std::lock_guard lock(mutex_);
    return movedSoftware_;
}

void IncompatibleSoftwareManager::setMovedSoftware(bool moved) {
    std::lock_guard lock(mutex_);
    movedSoftware_ = moved;
}

std::optional<std::vector<IncompatibleSoftwareRecord>> IncompatibleSoftwareManager::incompatibleSoftwareInfo() const {
    std::lock_guard lock(mutex_);
    return info_;
}

void IncompatibleSoftwareManager::setIncompatibleSoftwareInfo(
    std::optional<std::vector<IncompatibleSoftwareRecord>> info) {
    std::lock_guard lock(mutex_);
    info_ = std::move(info);
}
