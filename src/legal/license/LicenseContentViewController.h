#pragma once
// The list of legal documents the licence pane asks the person to accept:
// the operating-system licence, the privacy policy and, on machines with the
// hardware-warranty marker, the warranty for the person's country. It builds
// the list on a background queue and shows it, one text per document, in a
// scrolling column.
//
// Protocol: the pane sets countryCode (and the update manager and the
// daemon, when they exist), then reloadContentWithCompletionBlock; the list
// changes, and `licensesChanged` is emitted, only on the main thread. When no
// document at all can be built the list stays empty and the view shows an
// error instead. On internal builds the integer default "LicenseDelay" of the
// program's domain holds each load back by that many seconds (on the process
// clock, no thread waits), so the pane can be seen while it loads.

#include "legal/license/CollapsibleLicense.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Signal.h"
#include "platform/ui/Subscription.h"
#include "platform/ui/ViewController.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class HXSAConnectionProtocol;
class SoftwareUpdateManagerProtocol;

namespace platform::ui {
class StackView;
class TextField;
}  // namespace platform::ui

struct LicenseDocumentInfo {
    std::string type;
    std::string filename;  // empty for the warranty, chosen by the mapping
    std::string mimeType;
    std::string titleKey;
    std::string summaryKey;
};

class LicenseContentViewController : public platform::ui::ViewController {
public:
    static constexpr const char* kErrorIdentifier = "LicenseUnavailableText";

    LicenseContentViewController();
    // With online documents (dictionaries "type", "content", "contentType",
    // "title", "description").
    explicit LicenseContentViewController(platform::Value onlineContent);
    ~LicenseContentViewController() override;

    std::string countryCode() const;
    void setCountryCode(std::string code);
    void setSoftwareUpdateManager(std::shared_ptr<SoftwareUpdateManagerProtocol> manager);
    void setSystemAdministration(std::shared_ptr<HXSAConnectionProtocol> daemon);
    // The folder of the documents; the application's "legal" resources by default.
    void setResourceFolder(std::filesystem::path folder);
    void setHasBattery(std::function<bool()> hasBattery);

    // Main thread.
    const std::vector<std::shared_ptr<CollapsibleLicense>>& licensesToPresent() const { return licenses_; }
    bool licensesLoading() const { return loading_; }
    bool startedAsOnlineData() const { return startedAsOnlineData_; }
    std::string legalSubtext() const;

    // Rebuilds the list in the background; `completion` runs on the main queue.
    void reloadContentWithCompletionBlock(std::function<void()> completion);
    void clearLicenses();
    // Main thread: saves the listed hardware warranty through the daemon, as
    // the licence step does on Agree, and logs the outcome; `done` (optional)
    // gets the daemon's answer. Nothing happens when no document is a warranty.
    void saveHardwareWarrantyToDisk(std::function<void(bool)> done = {});
    // The list, built on the calling thread.
    std::vector<std::shared_ptr<CollapsibleLicense>> createLicenseObjects() const;
    static std::optional<LicenseDocumentInfo> offlineContentInfoWithType(const std::string& type);

    platform::ui::Signal<> licensesChanged;

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    struct Document {
        std::optional<platform::ui::StyledText> text;
        std::string title;
        std::string summary;
    };
    Document onlineDocument(const std::string& type) const;
    Document offlineDocument(const LicenseDocumentInfo& info) const;
    std::optional<std::filesystem::path> pathToHardwareWarranty() const;
    void show();
    // Builds, numbers and hands the list to the main queue.
    void loadOnThisQueue(std::weak_ptr<bool> alive, std::function<void()> completion);

    platform::Value onlineContent_;
    bool startedAsOnlineData_ = false;
    mutable std::mutex mutex_;
    std::string countryCode_;
    std::shared_ptr<SoftwareUpdateManagerProtocol> updates_;
    std::shared_ptr<HXSAConnectionProtocol> daemon_;
    std::filesystem::path resources_;
    std::function<bool()> hasBattery_;

    bool loading_ = false;
    std::vector<std::shared_ptr<CollapsibleLicense>> licenses_;
    std::vector<platform::ui::Subscription> subscriptions_;
    std::shared_ptr<platform::ui::StackView> column_;
    std::shared_ptr<platform::ui::TextField> errorText_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
