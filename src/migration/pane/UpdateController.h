#pragma once
// Migration pane 9, the inline system update: before data can come from a
// computer whose system is newer, this computer is brought to a matching
// version. As a plain object it answers the source-selection pane which
// kind of update a source needs (getUpdateTypeAvailableFor); as the hub's
// pane it finds this computer's pending update and installs it in the
// foreground, showing progress. The installation restarts the computer
// (the update service's business); the hub's resume record, written when
// the installation begins, makes the migration continue afterwards.
//
// Made by the pane registry's factory (make), which also starts the search.
// The search and the start of the installation run on a global queue; the
// update service's callbacks arrive on its own queue and only queue work on
// the main queue, where everything shown and every call of the hub happens.
// It downloads and runs nothing itself.

#include "flow/neighbours/MigrationPanes.h"
#include "platform/foundation/Error.h"
#include "platform/softwareupdate/SoftwareUpdateController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class MigrationSourceSystem;

namespace platform {
class Timer;
}
namespace platform::ui {
class Alert;
class ImageView;
class ProgressIndicator;
class StackView;
class TextField;
}  // namespace platform::ui

class UpdateController final : public MigrationPaneController,
                               public platform::softwareupdate::InstallProgressDelegate,
                               public std::enable_shared_from_this<UpdateController> {
    struct Token {};

public:
    using UpdateControllerMaker = std::function<std::shared_ptr<platform::softwareupdate::SoftwareUpdateController>(
        std::weak_ptr<platform::softwareupdate::InstallProgressDelegate> delegate)>;
    struct Services {
        // The update service's setup controller; absent: the platform's.
        UpdateControllerMaker makeUpdateController;
        // This computer's product version; absent: the system-version record's.
        std::function<std::string()> thisSystemProductVersion;
        // Whether a deferred mandatory update is scheduled; absent: none.
        std::function<bool()> deferredMandatoryUpdateScheduled;
    };

    // The update types getUpdateTypeAvailableFor answers.
    enum : std::uint64_t { UpdateTypeNone = 0, UpdateTypeMinor = 1, UpdateTypeMajor = 2 };

    static constexpr const char* kErrorDomain = "InlineUpdateErrorDomain";
    static constexpr std::int64_t kErrorNoUpdateFound = 0;
    static constexpr std::int64_t kErrorInstallFailed = 1;
    // The user-info key of an error's cause ({"Domain", "Code"}).
    static constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";
    // The update service's code for too little power to update.
    static constexpr std::int64_t kInsufficientPowerCode = 101;

    // The accessibility identifiers of the pane's parts.
    static constexpr const char* kImage = "UpdateSystemImage";
    static constexpr const char* kProgressTitle = "UpdateSystemProgressTitle";
    static constexpr const char* kProgressBar = "UpdateSystemProgressBar";
    static constexpr const char* kProgressMessage = "UpdateSystemProgressMessage";

    // The hub's pane: made, then shown (the search starts at once).
    static std::shared_ptr<UpdateController> make(const MigrationPaneCreation& creation, Services services = {});
    // A controller with no host, for the source pane's question only.
    explicit UpdateController(Services services);
    UpdateController(Token, std::shared_ptr<MigrationPaneParent> parent, Services services);
    ~UpdateController() override;

    // The source-selection pane's check: a fresh controller with no host per
    // question; the hub (held weakly) says whether a deferred update is due.
    static std::function<std::uint64_t(const MigrationSourceSystem& source)> updateTypeCheck(
        const std::shared_ptr<MigrationPaneParent>& hub);
    // The update this computer needs to take a source of that product version.
    std::uint64_t getUpdateTypeAvailableFor(const std::string& sourceProductVersion) const;
    // The comparison itself, of two dotted versions (target: this computer).
    static std::uint64_t updateTypeFor(const std::string& targetProductVersion,
                                       const std::string& sourceProductVersion);

    // --- MigrationPaneController
    MigrationPaneID paneID() const override { return MigrationPaneUpdateSystem; }
    bool implements(MigrationPaneOperation operation) const override {
        return operation == MigrationPaneOperation::ExitingThisPane;
    }
    std::shared_ptr<platform::ui::View> view() override;
    void exitingThisPane() override;
    std::string description() const { return "UpdateSystem"; }

    void viewWillAppear();
    void viewDidAppear();
    void presentFailureAlertForError(const platform::Error& error);

    // --- The update service's callbacks
    void installDidBeginForUpdates(const platform::softwareupdate::Products& products,
                                   std::shared_ptr<platform::softwareupdate::InstallProgress> progress) override;
    void installDidFinishSuccessfullyForUpdates(const platform::softwareupdate::Products& products) override;
    void installDidFinishWithErrorForUpdates(const platform::Error& error,
                                             const platform::softwareupdate::Products& products) override;

    // --- What the pane shows (main thread)
    bool progressIsIndeterminate() const { return progressIsIndeterminate_; }
    const std::string& progressMessage() const { return progressMessage_; }
    std::string progressTitle() const;
    double progressValue() const;
    std::shared_ptr<platform::ui::Alert> failureAlert() const { return failureAlert_; }
    // The options the installation was started with (for the test of what it asked).
    std::optional<platform::Dictionary> installOptions() const;

    // The failure alert's text for an error.
    static const char* informativeTextKeyFor(const platform::Error& error);

private:
    std::shared_ptr<platform::softwareupdate::SoftwareUpdateController> suController() const;
    void findAndInstallUpdate();
    void prepareForInstall();
    void unprepareForInstall();
    void observeProgress(std::shared_ptr<platform::softwareupdate::InstallProgress> progress);
    void refreshProgress();
    void stopObservingProgress();
    void setTitle(const char* key);
    void onMain(std::function<void(UpdateController&)> work);
    static platform::Error inlineUpdateError(std::int64_t code, std::string description,
                                             const std::optional<platform::Error>& underlying);

    std::shared_ptr<MigrationPaneParent> parent_;
    Services services_;
    mutable std::mutex mutex_;
    std::shared_ptr<platform::softwareupdate::SoftwareUpdateController> suController_;  // under mutex_
    std::optional<platform::Dictionary> installOptions_;                                // under mutex_

    bool progressIsIndeterminate_ = true;
    std::string progressMessage_;
    std::shared_ptr<platform::softwareupdate::InstallProgress> progress_;
    std::shared_ptr<platform::Timer> progressTimer_;
    std::shared_ptr<platform::ui::Alert> failureAlert_;

    std::shared_ptr<platform::ui::StackView> view_;
    std::shared_ptr<platform::ui::ImageView> imageView_;
    std::shared_ptr<platform::ui::TextField> progressTitle_;
    std::shared_ptr<platform::ui::ProgressIndicator> progressBar_;
    std::shared_ptr<platform::ui::TextField> progressMessageField_;
};
