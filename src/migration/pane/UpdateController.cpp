/*
 * Compares two system versions to name the kind of update needed, and carries that update out as a
 * pane. The comparison needs only version strings and the deferred-update question, so it runs on
 * a plain object without view or timer. For the pane, make builds the view and queues first the
 * creation of the service controller, then the search; the search starts installing the first
 * product found, and the service's callbacks move the pane on to installing, restarting or the
 * failure alert. suController_ and installOptions_ are shared between queues under mutex_, while
 * the callbacks reach the view, timer and progress_ through onMain.
 */
#include "migration/pane/UpdateController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "migration/pairing/SystemAttributes.h"
#include "migration/source/MigrationSourceSystem.h"
#include "platform/build/BuildInfo.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/Alert.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/TextField.h"

#include <charconv>
#include <vector>

namespace su = platform::softwareupdate;
namespace ui = platform::ui;

namespace {

// Stands in for a product key in log lines and in the failure description, when the product list
// is empty or its first product has no key text.
constexpr const char* kUnavailableKey = "ProductKey unavailable";
// Analytics' update types of an inline update within a migration.
constexpr std::uint64_t kInlineMajorUpdate = 6;
// These two numbers go to analytics alone; they are a different scale from UpdateTypeMinor (1) and
// UpdateTypeMajor (2), so the two sets must not be mixed.
constexpr std::uint64_t kInlineMinorUpdate = 5;
constexpr double kImageSide = 128;
constexpr double kProgressBarWidth = 360;

// A dotted version as the comparison reads it.
struct Version {
    // Stays 0 only until parse fills it: a version without a readable major part is rejected as a
    // whole.
    long major = 0;
    long minor = 0;  // a version without a minor part counts as minor 0
    long patch = 0;
};

// Accepts the text only if the number uses up all of it. "15" gives 15, while "15b", " 15" and an
// empty part give nothing, as does a value too large for long.
std::optional<long> number(const std::string& text) {
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Nothing for an empty or unreadable version, which counts as missing.
std::optional<Version> parse(const std::string& text) {
    if (text.empty()) return std::nullopt;
    // Splits at the dots, keeping empty parts: "14.2.1" gives 14, 2 and 1, while "14." gives 14
    // and an empty part, which number then refuses. There is at least one part in any case, so
    // parts[0] below exists.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    Version version;
    auto major = number(parts[0]);
    if (!major) return std::nullopt;
    version.major = *major;
    if (parts.size() >= 2) {
        auto minor = number(parts[1]);
        if (!minor) return std::nullopt;
        version.minor = *minor;
    }
    if (parts.size() >= 3) {
        auto patch = number(parts[2]);
        if (!patch) return std::nullopt;
        version.patch = *patch;
    }
    return version;
}

// Names the first product only, the same one that the search picks for installation.
std::string productKeyOf(const su::Products& products) {
    if (products.empty()) return kUnavailableKey;
    return su::productText(products.front(), su::kProductKey).value_or(kUnavailableKey);
}

// Reduces an error to its domain and code, the shape that underlyingCode reads back; the cause's
// own description and user info are not carried along.
platform::Value errorValue(const platform::Error& error) {
    return platform::Value(platform::Dictionary{{"Domain", platform::Value(error.domain)},
                                                {"Code", platform::Value(error.code)}});
}

// Looks up the cause's code in two steps, each of which may find nothing. An error made without a
// cause therefore gives an empty result, which compares unequal to every code.
std::optional<std::int64_t> underlyingCode(const platform::Error& error) {
    const platform::Value* underlying = error.userInfo.find(UpdateController::kUnderlyingErrorKey);
    const platform::Value* code = underlying ? underlying->find("Code") : nullptr;
    return code ? code->integerValue() : std::nullopt;
}

}  // namespace

// MARK: - Making

std::shared_ptr<UpdateController> UpdateController::make(const MigrationPaneCreation& creation, Services services) {
    // The pane must be owned by a shared_ptr from the start, since viewWillAppear and the queued
    // work take weak_from_this. The constructor is public for make_shared, but its Token is
    // private to the class, which keeps outside code on this factory.
    auto controller = std::make_shared<UpdateController>(Token{}, creation.parent, std::move(services));
    controller->view();
    controller->viewWillAppear();
    // As the page appears: the hub has shown it once this queued work runs.
    platform::DispatchQueue::main()->async([weak = std::weak_ptr<UpdateController>(controller)] {
        if (auto pane = weak.lock()) pane->viewDidAppear();
    });
    return controller;
}

// Leaves parent_ null. An object made this way on the stack has no shared owner, so weak_from_this
// would be empty and queued work would do nothing; it serves the version check, not the pane.
UpdateController::UpdateController(Services services) : services_(std::move(services)) {}

UpdateController::UpdateController(Token, std::shared_ptr<MigrationPaneParent> parent, Services services)
    : parent_(std::move(parent)), services_(std::move(services)) {}

UpdateController::~UpdateController() {
    // The timer's block holds the pane weakly and would end itself at its next tick; this ends it
    // at once.
    if (progressTimer_) progressTimer_->invalidate();
}

// MARK: - The update type

std::function<std::uint64_t(const MigrationSourceSystem&)> UpdateController::updateTypeCheck(
    const std::shared_ptr<MigrationPaneParent>& hub) {
    // The returned function may outlive the hub. Once the hub is gone, the deferred-update
    // question answers false and the check falls through to comparing versions.
    std::weak_ptr<MigrationPaneParent> weak = hub;
    return [weak](const MigrationSourceSystem& source) {
        Services services;
        services.deferredMandatoryUpdateScheduled = [weak] {
            auto parent = weak.lock();
            return parent && parent->deferredMandatoryUpdateScheduled();
        };
        return UpdateController(std::move(services)).getUpdateTypeAvailableFor(source.productVersion);
    };
}

std::uint64_t UpdateController::getUpdateTypeAvailableFor(const std::string& sourceProductVersion) const {
    // Asked before any version is read: a scheduled mandatory update rules out an inline one,
    // however much newer the source is.
    if (services_.deferredMandatoryUpdateScheduled && services_.deferredMandatoryUpdateScheduled()) {
        HXLOG_AT("-[UpdateController getUpdateTypeAvailableFor:]",
                 "Ignoring inline update check as we have a deferred mandatory update scheduled");
        return UpdateTypeNone;
    }
    HXLOG_AT("-[UpdateController getUpdateTypeAvailableFor:]", "Performing an inline update check");
    // Stays empty when there is neither a service function nor a system-version record;
    // updateTypeFor then finds no readable target and answers UpdateTypeNone.
    std::string target;
    if (services_.thisSystemProductVersion) {
        target = services_.thisSystemProductVersion();
    } else if (auto version = platform::BuildInfo::systemVersion()) {
        target = version->productVersion;
    }
    HXLOGF_AT("-[UpdateController getUpdateTypeAvailableFor:]", "targetProductVersion: {}", target);
    HXLOGF_AT("-[UpdateController getUpdateTypeAvailableFor:]", "sourceProductVersion: {}", sourceProductVersion);
    return updateTypeFor(target, sourceProductVersion);
}

std::uint64_t UpdateController::updateTypeFor(const std::string& targetProductVersion,
                                              const std::string& sourceProductVersion) {
    // Either version missing or unreadable means no update is offered, rather than one based on a
    // guess.
    auto target = parse(targetProductVersion);
    auto source = parse(sourceProductVersion);
    if (!target || !source) return UpdateTypeNone;
    // Above 10 the patch is ignored. With this computer at 14.2, a source at 15.0 gives major and
    // one at 14.5 gives minor, while 14.2.3 and 13.6 give none.
    if (target->major > 10) {
        if (source->major > target->major) return UpdateTypeMajor;
        if (source->major < target->major) return UpdateTypeNone;
        return source->minor > target->minor ? UpdateTypeMinor : UpdateTypeNone;
    }
    // Up to 10 the major number stays and the minor one names the release:
    // only a newer patch of the same release is an inline update.
    const bool sameRelease = source->major == target->major && source->minor == target->minor;
    // With this computer at 10.15.6, a source at 10.15.7 gives minor. A source at 10.16.0 or 11.0
    // gives none, because its release differs.
    return sameRelease && source->patch > target->patch ? UpdateTypeMinor : UpdateTypeNone;
}

// MARK: - The page

std::shared_ptr<ui::View> UpdateController::view() {
    // Built once and then reused. All the part pointers are set in this one pass, so whoever has
    // called view() may use progressBar_ and the text fields without a null check.
    if (view_) return view_;
    view_ = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    view_->alignment.set(ui::StackAlignment::Center);
    view_->spacing.set(12);
    view_->accessibilityIdentifier.set("UpdateSystem");
    imageView_ = std::make_shared<ui::ImageView>(SystemAttributes::getDisplayImageForCurrentSystem());
    imageView_->accessibilityIdentifier.set(kImage);
    imageView_->accessibilityLabel.set(SystemAttributes::getDisplayNameForCurrentSystem());
    progressTitle_ = ui::TextField::label(PelwickStrings::localized("MIGRATION_UPDATE_FINDING"));
    progressTitle_->accessibilityIdentifier.set(kProgressTitle);
    progressBar_ = std::make_shared<ui::ProgressIndicator>(ui::ProgressStyle::Bar);
    progressBar_->accessibilityIdentifier.set(kProgressBar);
    progressBar_->accessibilityLabel.set(PelwickStrings::localized("UPDATE_INSTALLING_TITLE"));
    // The range matches the fraction from 0 to 1 that refreshProgress sets. Until the service
    // reports the start of an installation there is nothing to measure, so the bar runs without a
    // value.
    progressBar_->minValue.set(0);
    progressBar_->maxValue.set(1.0);
    progressBar_->indeterminate.set(true);
    progressBar_->startAnimation();
    progressMessageField_ = ui::TextField::label({});
    progressMessageField_->accessibilityIdentifier.set(kProgressMessage);
    view_->addArrangedSubview(imageView_);
    view_->addArrangedSubview(progressTitle_);
    view_->addArrangedSubview(progressBar_);
    view_->addArrangedSubview(progressMessageField_);
    // The computer's picture at the size of the other panes' symbols, and a
    // bar of its own width: a bar sized by its content would have none.
    ui::LayoutConstraint::activate({imageView_->widthAnchor().equalTo(kImageSide),
                                    imageView_->heightAnchor().equalTo(kImageSide),
                                    progressBar_->widthAnchor().equalTo(kProgressBarWidth)});
    return view_;
}

// Before the view is built this gives an empty text, and progressValue gives 0, instead of
// building the view as a side effect.
std::string UpdateController::progressTitle() const { return progressTitle_ ? progressTitle_->stringValue.get() : ""; }

double UpdateController::progressValue() const { return progressBar_ ? progressBar_->doubleValue.get() : 0; }

std::optional<platform::Dictionary> UpdateController::installOptions() const {
    // Copied under the lock because the search writes the options on a global queue while the
    // reader is on another thread. Empty until a product has been found.
    std::lock_guard lock(mutex_);
    return installOptions_;
}

void UpdateController::setTitle(const char* key) {
    // Makes sure that progressTitle_ exists, whatever the caller did before.
    view();
    progressTitle_->stringValue.set(PelwickStrings::localized(key));
}

void UpdateController::onMain(std::function<void(UpdateController&)> work) {
    // Holds the pane weakly while the work waits, and strongly while it runs, so the work may use
    // the reference throughout. If the pane is gone first, the work is dropped. The main queue is
    // serial, so work queued by successive callbacks runs in that order.
    platform::DispatchQueue::main()->async([weak = weak_from_this(), work = std::move(work)] {
        if (auto pane = weak.lock()) work(*pane);
    });
}

std::shared_ptr<su::SoftwareUpdateController> UpdateController::suController() const {
    std::lock_guard lock(mutex_);
    return suController_;
}

// MARK: - Life

void UpdateController::viewWillAppear() {
    HXLOG_AT("-[UpdateController viewWillAppear]", "UpdateSystem: View appearing");
    std::weak_ptr<UpdateController> weak = weak_from_this();
    // Copied here so that the block needs no access to services_ on the other queue.
    auto maker = services_.makeUpdateController;
    platform::DispatchQueue::global(platform::QoS::UserInteractive)->async([weak, maker] {
        auto pane = weak.lock();
        if (!pane) return;
        std::weak_ptr<su::InstallProgressDelegate> delegate = pane;
        // Built before the lock is taken, so that a slow creation does not block other users of
        // mutex_.
        auto controller = maker ? maker(delegate) : std::make_shared<su::SoftwareUpdateController>(delegate);
        std::lock_guard lock(pane->mutex_);
        // The search may have run first, as the global queue gives no order between the two
        // blocks. Its controller then stays, since it may already be installing, and this one is
        // discarded.
        if (!pane->suController_) pane->suController_ = std::move(controller);
    });
    progressIsIndeterminate_ = true;
    setTitle("MIGRATION_UPDATE_FINDING");
}

void UpdateController::viewDidAppear() {
    // Tells the hub which pane is on screen before the search can produce a title change or an
    // alert.
    if (parent_) parent_->updateWindowIdentifierWithPaneID(MigrationPaneUpdateSystem);
    // Queued after the controller's creation on the same queue's class; the
    // search makes the controller itself when it is not there yet.
    platform::DispatchQueue::global(platform::QoS::UserInteractive)->async([weak = weak_from_this()] {
        if (auto pane = weak.lock()) pane->findAndInstallUpdate();
    });
}

void UpdateController::exitingThisPane() {
    HXLOG_AT("-[UpdateController exitingThisPane]", "UpdateSystem: Exiting");
    // Stopping the timer comes first so that nothing refreshes a pane being left. Dropping
    // suController_ does not pull it from under a running search, which holds its own reference.
    stopObservingProgress();
    std::lock_guard lock(mutex_);
    suController_.reset();
}

// MARK: - Search and installation

void UpdateController::findAndInstallUpdate() {
    std::shared_ptr<su::SoftwareUpdateController> controller;
    {
        std::lock_guard lock(mutex_);
        // Checked and made under one lock, so the block from viewWillAppear cannot slip in a
        // second controller; it will find this one and keep it.
        if (!suController_) {
            std::weak_ptr<su::InstallProgressDelegate> delegate = weak_from_this();
            suController_ = services_.makeUpdateController ? services_.makeUpdateController(delegate)
                                                           : std::make_shared<su::SoftwareUpdateController>(delegate);
        }
        // The local reference lets the lookup and the start run without the lock, and keeps the
        // controller alive if exitingThisPane resets the member meanwhile.
        controller = suController_;
    }
    HXLOG_AT("-[UpdateController findAndInstallUpdate]", "Finding update now.");
    su::ProductLookup lookup = controller->availableProducts();
    // An empty list counts as failure whether or not the lookup reported an error; that error, if
    // there is one, is attached as the cause. Nothing has been prepared with the hub yet, so there
    // is nothing to revert here.
    if (lookup.products.empty()) {
        auto error = inlineUpdateError(kErrorNoUpdateFound, "Failed to find update", lookup.error);
        onMain([error](UpdateController& pane) { pane.presentFailureAlertForError(error); });
        return;
    }
    const platform::Value product = lookup.products.front();
    std::optional<std::int64_t> adminUID = parent_ ? parent_->swAuthenticatedAdminUID() : std::nullopt;
    platform::Dictionary options{{su::kInstallOptionForeground, platform::Value(true)},
                                 {su::kInstallOptionSkipRestartCountdown, platform::Value(true)},
                                 {su::kInstallOptionInlineWithMigration, platform::Value(true)}};
    // The user ID is left out altogether when no administrator is known, instead of passing a
    // placeholder value.
    if (adminUID) options.emplace(su::kInstallOptionUserID, platform::Value(*adminUID));
    const bool pelwick = parent_ && parent_->isOriginatingAppPelwick();
    HXLOGF_AT("-[UpdateController findAndInstallUpdate]",
              "Found update: {}. Kicking off install for admin [{}] - Originating app [{}]",
              productKeyOf({product}), adminUID ? std::to_string(*adminUID) : std::string("None"),
              pelwick ? "Drummet" : "Shiftwell");
    {
        // Recorded before the start, so that a callback arriving right away already finds the
        // options in place.
        std::lock_guard lock(mutex_);
        installOptions_ = options;
    }
    controller->startInstallingProduct(product, options);
}

void UpdateController::installDidBeginForUpdates(const su::Products& products,
                                                 std::shared_ptr<su::InstallProgress> progress) {
    HXLOGF_AT("-[UpdateController installDidBeginForUpdates:progress:]", "Installing update: {}",
              productKeyOf(products));
    // Only the progress object is captured; the product list is needed for the log line alone.
    onMain([progress](UpdateController& pane) {
        pane.progressIsIndeterminate_ = false;
        pane.setTitle("MIGRATION_UPDATE_DOWNLOADING_AND_INSTALLING");
        pane.progressBar_->indeterminate.set(false);
        // Comes after the bar has been switched to showing a value, because observeProgress sets
        // the first fraction at once.
        pane.observeProgress(progress);
        pane.prepareForInstall();
    });
}

void UpdateController::installDidFinishSuccessfullyForUpdates(const su::Products& products) {
    HXLOGF_AT("-[UpdateController installDidFinishSuccessfullyForUpdates:]", "Installed update: {}. Will auto-restart.",
              productKeyOf(products));
    // Read here so that the queued work carries a plain bool instead of the products. An empty
    // list counts as a minor update, which analytics receives as 5.
    const bool major = !products.empty() && su::productFlag(products.front(), su::kProductMajorUpdate);
    onMain([major](UpdateController& pane) {
        if (auto analytics = pane.parent_ ? pane.parent_->analyticsManager() : nullptr)
            analytics->noteUserPerformedDrummetUpdate(major ? kInlineMajorUpdate : kInlineMinorUpdate);
        // A last reading before the progress object is dropped: the timer samples once a second,
        // so the final values could otherwise be missed.
        pane.refreshProgress();
        pane.stopObservingProgress();
        pane.setTitle("MIGRATION_UPDATE_RESTARTING");
    });
}

void UpdateController::installDidFinishWithErrorForUpdates(const platform::Error& error, const su::Products& products) {
    auto failure = inlineUpdateError(kErrorInstallFailed, "Failed to update: " + productKeyOf(products), error);
    onMain([failure](UpdateController& pane) {
        pane.stopObservingProgress();
        // Reverted before the alert is shown. Without a window the alert's dismissal runs
        // immediately and presses the hub's back button, and by then the hub must no longer count
        // as updating.
        pane.unprepareForInstall();
        pane.presentFailureAlertForError(failure);
    });
}

void UpdateController::prepareForInstall() {
    HXLOG_AT("-[UpdateController _prepareForInstall]", "Preparing drummet for install preemptively");
    // unprepareForInstall undoes these two calls one for one; a step added here needs its
    // counterpart there.
    if (!parent_) return;
    parent_->setIsUpdating(true);
    parent_->writeCookiesBeforeUpdating();
}

void UpdateController::unprepareForInstall() {
    HXLOG_AT("-[UpdateController _unprepareForInstall]", "Unpreparing drummet for install");
    if (!parent_) return;
    parent_->setIsUpdating(false);
    parent_->revertCookiesWrittenPreemptivelyBeforeUpdating();
}

// MARK: - Progress

void UpdateController::observeProgress(std::shared_ptr<su::InstallProgress> progress) {
    progress_ = std::move(progress);
    // Shows the current state straight away instead of after the first second.
    refreshProgress();
    // A repeated start replaces the earlier timer, so two never refresh the same pane.
    if (progressTimer_) progressTimer_->invalidate();
    progressTimer_ = platform::Timer::schedule(std::chrono::seconds(1), true, [weak = weak_from_this()](platform::Timer& timer) {
        auto pane = weak.lock();
        if (!pane) return timer.invalidate();
        pane->refreshProgress();
    });
}

void UpdateController::refreshProgress() {
    // With nothing observed, the bar and message keep what they last showed.
    if (!progress_) return;
    // Guards the division: 300 of 1200 units gives 0.25, and a total that is still 0 gives 0.
    const auto total = progress_->total();
    const double fraction =
        total > 0 ? static_cast<double>(progress_->completed()) / static_cast<double>(total) : 0.0;
    progressBar_->doubleValue.set(fraction);
    progressMessage_ = progress_->additionalDescription();
    progressMessageField_->stringValue.set(progressMessage_);
}

void UpdateController::stopObservingProgress() {
    // May be called repeatedly or before any installation has begun, as when the pane is left
    // during the search.
    if (progressTimer_) progressTimer_->invalidate();
    progressTimer_.reset();
    progress_.reset();
}

// MARK: - Failure

platform::Error UpdateController::inlineUpdateError(std::int64_t code, std::string description,
                                                    const std::optional<platform::Error>& underlying) {
    platform::Dictionary info{{platform::kErrorLocalizedDescriptionKey, platform::Value(std::move(description))}};
    // Without a cause the key is absent, which underlyingCode reports as no code.
    if (underlying) info.emplace(kUnderlyingErrorKey, errorValue(*underlying));
    return platform::Error(kErrorDomain, code, platform::Value(std::move(info)));
}

const char* UpdateController::informativeTextKeyFor(const platform::Error& error) {
    // Tested before the pane's own codes because the cause says more: an error with code 1 whose
    // cause has code 101 gets the power text, not the general text for a failed update.
    if (underlyingCode(error) == kInsufficientPowerCode)
        return "MIGRATION_UPDATE_SYSTEM_FAILURE_DIALOG_DESCRIPTION_INSUFFICIENT_POWER";
    if (error.code == kErrorNoUpdateFound) return "MIGRATION_UPDATE_SYSTEM_FAILURE_DIALOG_DESCRIPTION_SCAN_FAILED_GENERIC";
    if (error.code == kErrorInstallFailed)
        return "MIGRATION_UPDATE_SYSTEM_FAILURE_DIALOG_DESCRIPTION_UPDATE_FAILED_GENERIC";
    return "MIGRATION_UPDATE_SYSTEM_FAILURE_DIALOG_DESCRIPTION_GENERIC";
}

void UpdateController::presentFailureAlertForError(const platform::Error& error) {
    HXLOGF_AT("-[UpdateController presentFailureAlertForError:]", "Update Error: {}", HXSafeErrorString(&error));
    auto alert = std::make_shared<ui::Alert>();
    alert->setAlertStyle(ui::AlertStyle::Critical);
    alert->setMessageText(PelwickStrings::localized("MIGRATION_UPDATE_SYSTEM_FAILURE_DIALOG_TITLE"));
    alert->setInformativeText(PelwickStrings::localized(informativeTextKeyFor(error)));
    alert->addButton(PelwickStrings::localized("GO_BACK_BUTTON"));
    alert->window().canBecomeVisibleWithoutLogin.set(true);
    // Keeps the alert reachable through failureAlert() after this method returns.
    failureAlert_ = alert;
    // Takes the response but ignores it, since there is a single button and one way on. The weak
    // reference keeps an open alert from holding the pane alive.
    auto dismissed = [weak = weak_from_this()](long) {
        auto pane = weak.lock();
        if (!pane) return;
        HXLOG_AT("-[UpdateController presentFailureAlertForError:]", "UpdateSystem: Alert dismissed");
        // Back on this pane returns to the source selection (the hub's mend).
        if (pane->parent_) pane->parent_->autoPressedLeftButton();
    };
    // A sheet needs a window to attach to. Without one the dismissal is run directly, so the hub
    // still goes back instead of staying on a pane whose update has failed.
    ui::Window* window = parent_ ? parent_->paneWindow() : nullptr;
    if (!window) {
        HXLOG_AT("-[UpdateController presentFailureAlertForError:]", "UpdateSystem: no window for the alert");
        dismissed(0);
        return;
    }
    alert->beginSheetModal(*window, std::move(dismissed));
}
