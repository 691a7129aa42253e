/*
 * Builds the transfer's progress page and keeps it in step with the framework's progress client.
 * viewDidLoad makes and starts the client; its listener calls may come on other threads, so they
 * pass through onMain before they touch texts, bar or alerts. The page starts with one computer
 * and changes to two when the client knows the source. On completion the bar is filled, and after
 * a delay the delegate gets the result. tearDown releases the client and sets tornDown_, after
 * which blocks still waiting on the main queue do nothing.
 */
#include "migration/progress/MigrationProgressViewController.h"

#include "app/panes/HXLogManager.h"
#include "migration/progress/ProgressConnectionsSheetViewController.h"
#include "migration/progress/ProgressStrings.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/WholeNumber.h"
#include "platform/locale/ByteCountFormatter.h"
#include "platform/locale/TimeRemaining.h"
#include "platform/ui/AnimationGroup.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/TextField.h"

#include <cmath>

namespace ui = platform::ui;
using namespace platform::migration;

namespace {

constexpr const char* kTearDownFunction = "-[MigrationProgressViewController tearDown]";

// A thread with no current queue counts as not being the main one.
bool onMainThread() {
    auto current = platform::DispatchQueue::current();
    return current && current->isMain();
}

// Accepts a real as well as a whole number; a real loses its fraction, so 12.9 reads as 12. A
// missing key or another kind of value gives nothing, which callers can tell from a genuine 0.
std::optional<std::int64_t> numberAt(const platform::Value& value, std::string_view key) {
    const platform::Value* found = value.find(key);
    if (!found) return std::nullopt;
    if (auto real = found->realValue()) return static_cast<std::int64_t>(*real);
    return platform::wholeNumber(*found);
}

// Like numberAt, but keeps the fraction and widens a whole number, so 42 reads as 42.0.
std::optional<double> realAt(const platform::Value& value, std::string_view key) {
    const platform::Value* found = value.find(key);
    if (!found) return std::nullopt;
    if (auto real = found->realValue()) return *real;
    if (auto whole = platform::wholeNumber(*found)) return static_cast<double>(*whole);
    return std::nullopt;
}

std::optional<std::string> textAt(const platform::Value& value, std::string_view key) {
    const platform::Value* found = value.find(key);
    if (!found || !found->stringValue()) return std::nullopt;
    return *found->stringValue();
}

// Removes every ellipsis character with all its bytes. The time text is put inside a longer
// sentence, where an ellipsis would fall in the middle.
std::string withoutEllipses(std::string text) {
    const std::string ellipsis = "\u2026";
    for (std::size_t at = text.find(ellipsis); at != std::string::npos; at = text.find(ellipsis))
        text.erase(at, ellipsis.size());
    return text;
}

std::shared_ptr<ui::TextField> namedLabel(const char* identifier, bool wrapping = true) {
    auto field = wrapping ? ui::TextField::wrappingLabel("") : ui::TextField::label("");
    field->accessibilityIdentifier.set(identifier);
    return field;
}

}  // namespace

// The object must be owned by a shared pointer from the start, since self() and the weak
// references handed to blocks depend on it.
std::shared_ptr<MigrationProgressViewController> MigrationProgressViewController::initAsToAnotherKivo(
    bool toAnotherKivo, MigrationProgressEnvironment environment) {
    return std::make_shared<MigrationProgressViewController>(Token{}, toAnotherKivo, std::move(environment));
}

MigrationProgressViewController::MigrationProgressViewController(Token, bool toAnotherKivo,
                                                                 MigrationProgressEnvironment environment)
    : ui::ViewController(kInterfaceName), toAnotherKivo_(toAnotherKivo), environment_(environment.completed()) {
    // completed() has filled these seams, so they are called without a test. The name and icon are
    // read once and kept for the controller's life.
    currentSystemName_ = environment_.currentSystemName();
    currentSystemDisplayIcon_ = environment_.currentSystemIcon();
}

// Covers a controller released without tearDown. After a tearDown the client is already gone, and
// only the cancel is repeated.
MigrationProgressViewController::~MigrationProgressViewController() {
    if (handOver_) handOver_->cancel();
    if (progressClient_) progressClient_->tearDown();
}

std::shared_ptr<MigrationProgressViewController> MigrationProgressViewController::self() {
    return std::static_pointer_cast<MigrationProgressViewController>(shared_from_this());
}

// Queues the work even when already on the main queue, so it runs after the caller's current
// block. The work is skipped if the controller has gone or been torn down by then, which lets
// listener methods leave those checks out.
void MigrationProgressViewController::onMain(std::function<void(MigrationProgressViewController&)> work) {
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    platform::DispatchQueue::main()->async([weak, work = std::move(work)] {
        auto me = std::static_pointer_cast<MigrationProgressViewController>(weak.lock());
        if (me && !me->tornDown_) work(*me);
    });
}

// --- Loading

std::shared_ptr<ui::View> MigrationProgressViewController::loadView() {
    root_ = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    root_->alignment.set(ui::StackAlignment::Center);
    root_->spacing.set(12);
    root_->accessibilityIdentifier.set(kInterfaceName);
    computers_ = std::make_shared<ui::StackView>(ui::Orientation::Horizontal);
    computers_->spacing.set(24);
    // Each icon sits in a column with its name. switchToSingleComputerView relies on this: it
    // hides the source's column through the icon's superview.
    auto column = [](const std::shared_ptr<ui::ImageView>& icon, const std::shared_ptr<ui::TextField>& name) {
        auto stack = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
        stack->alignment.set(ui::StackAlignment::Center);
        stack->addArrangedSubview(icon);
        stack->addArrangedSubview(name);
        return stack;
    };
    sourceIconView_ = std::make_shared<ui::ImageView>();
    sourceIconView_->accessibilityIdentifier.set(kSourceIcon);
    sourceNameField_ = namedLabel(kSourceName, false);
    toArrowIconView_ = std::make_shared<ui::ImageView>();
    toArrowIconView_->image.set(ui::Image::symbol("arrow.right", "\u2192"));
    toArrowIconView_->accessibilityIdentifier.set(kArrow);
    toArrowIconView_->accessibilityLabel.set(ProgressStrings::localized("MIGRATION_PROGRESS_ARROW"));
    targetIconView_ = std::make_shared<ui::ImageView>();
    targetIconView_->accessibilityIdentifier.set(kTargetIcon);
    targetNameField_ = namedLabel(kTargetName, false);
    computers_->addArrangedSubview(column(sourceIconView_, sourceNameField_));
    computers_->addArrangedSubview(toArrowIconView_);
    computers_->addArrangedSubview(column(targetIconView_, targetNameField_));
    root_->addArrangedSubview(computers_);
    // A bar, not a spinner: it stays on screen (and on the accessibility bus)
    // once it can tell how far the transfer is.
    progressIndicator_ = std::make_shared<ui::ProgressIndicator>(ui::ProgressStyle::Bar);
    progressIndicator_->accessibilityIdentifier.set(kProgressBar);
    progressIndicator_->accessibilityLabel.set(ProgressStrings::localized("MIGRATION_PROGRESS_BAR"));
    // The client's overall progress is written to the bar unscaled, so these bounds fix its range
    // as 0 to 100.
    progressIndicator_->minValue.set(0);
    progressIndicator_->maxValue.set(100);
    root_->addArrangedSubview(progressIndicator_);
    ui::LayoutConstraint::activate({progressIndicator_->widthAnchor().equalTo(kProgressBarWidth)});
    statusField_ = namedLabel(kStatus);
    filesField_ = namedLabel(kFiles);
    timeRemainingField_ = namedLabel(kTimeRemaining);
    connectionField_ = namedLabel(kConnection);
    recommendationField_ = namedLabel(kRecommendation);
    root_->addArrangedSubview(statusField_);
    root_->addArrangedSubview(filesField_);
    root_->addArrangedSubview(timeRemainingField_);
    root_->addArrangedSubview(connectionField_);
    root_->addArrangedSubview(recommendationField_);
    return root_;
}

// Runs after loadView, whose fields it fills. The page begins with one computer and a moving bar,
// because neither the source nor the amount of work is known yet.
void MigrationProgressViewController::viewDidLoad() {
    std::weak_ptr<MigrationProgressListener> listener =
        std::static_pointer_cast<MigrationProgressListener>(self());
    // The client is given a weak listener, so it does not keep this controller alive. Before this
    // line requestState() and requestType() give 0.
    progressClient_ = environment_.makeClient(listener);
    if (toAnotherKivo_)
        setProgressString(ProgressStrings::localized("FILES_PREPARE_FINDING_SYS_DOCS"));
    else
        setProgressString(ProgressStrings::localized(requestState() == 4 ? "MIGRATION_COMPLETING" : "MIGRATION_STARTING"));
    progressIndicator_->indeterminate.set(true);
    progressIndicator_->startAnimation();
    currentlyDisconnected_ = false;
    refreshNames();
    switchToSingleComputerView();
    // An empty watch is allowed and means that no network name is ever shown.
    if (environment_.watchWirelessNetworkName) {
        std::weak_ptr<ui::Responder> weak = weak_from_this();
        networkNameWatch_ = environment_.watchWirelessNetworkName([weak](std::string name) {
            // The watch may report on any thread, so the name is stored on the main queue, where
            // refreshConnectionStatus reads it.
            platform::DispatchQueue::main()->async([weak, name] {
                auto me = std::static_pointer_cast<MigrationProgressViewController>(weak.lock());
                if (!me || me->tornDown_) return;
                me->currentWirelessNetworkName_ = name;
                me->refreshConnectionStatus();
            });
        });
    }
    // The client's state arrives: a request already finished reads as completing.
    progressClient_->start([weak = std::weak_ptr<ui::Responder>(weak_from_this())] {
        platform::DispatchQueue::main()->async([weak] {
            auto me = std::static_pointer_cast<MigrationProgressViewController>(weak.lock());
            if (!me || me->tornDown_) return;
            // The starting text was chosen before the client's state had arrived, so state 4 is
            // tested again. Once completion has been handled, the text is left alone.
            if (!me->toAnotherKivo_ && !me->progressCompleted_ && me->requestState() == 4)
                me->setProgressString(ProgressStrings::localized("MIGRATION_COMPLETING"));
            // Fetches the source the client may know by now; if there is still none, the page does
            // not change.
            me->sourceSystemChanged();
        });
    });
    refreshConnectionStatus();
}

void MigrationProgressViewController::installProgressViewInSuperview(ui::View& host) {
    // Comes first because targetIconView_ exists only after loadView has run.
    auto progressView = sharedView();
    // Hides this computer's icon in the host's page, after viewDidLoad has shown it. A later
    // change to the two-computer layout shows it again.
    targetIconView_->hidden.set(true);
    // The view must be in the host before constraints between the two are activated.
    host.addSubview(progressView);
    ui::LayoutConstraint::activate(ui::edgesPinned(progressView, std::static_pointer_cast<ui::View>(host.shared_from_this()), {0, 0, 0, 0}));
}

// --- Names

std::optional<std::string> MigrationProgressViewController::sourceName() const {
    // No value means that there is no source to name: in the to-another mode, before the source is
    // known, or when it carries no name. Callers show an empty text in its place.
    if (toAnotherKivo_ || !sourceSystem_) return std::nullopt;
    auto name = textAt(*sourceSystem_, "Name");
    if (!name) return std::nullopt;
    const platform::Value* backup = sourceSystem_->find("Backup");
    // A backup's name is wrapped in its own phrase, to set it apart from a computer of the same
    // name.
    if (backup && backup->truthValue()) return ProgressStrings::formatted("MIGRATION_PROGRESS_SOURCE_IS_BACKUP", {*name});
    return name;
}

std::string MigrationProgressViewController::targetName() const {
    return toAnotherKivo_ ? currentSystemName_ : ProgressStrings::localized("MIGRATION_PROGRESS_THIS_KIVO");
}

void MigrationProgressViewController::refreshNames() {
    if (!isViewLoaded()) return;
    sourceNameField_->stringValue.set(sourceName().value_or(std::string()));
    sourceIconView_->accessibilityLabel.set(sourceName().value_or(std::string()));
    targetNameField_->stringValue.set(targetName());
    targetIconView_->image.set(currentSystemDisplayIcon_);
    targetIconView_->accessibilityLabel.set(targetName());
}

// May be called on any thread; off the main one it queues itself again through onMain.
void MigrationProgressViewController::sourceSystemChanged() {
    if (!onMainThread()) return onMain([](MigrationProgressViewController& me) { me.sourceSystemChanged(); });
    // A direct call on the main thread bypasses onMain's test, so it is repeated here.
    if (tornDown_ || !progressClient_) return;
    auto system = toAnotherKivo_ ? std::nullopt : progressClient_->sourceSystem();
    // Compared before the move below replaces the old value. An unchanged source stops after the
    // access point state is updated, so names, layout and observer are not disturbed by repeated
    // calls.
    const bool changed = system != sourceSystem_;
    sourceSystem_ = std::move(system);
    isPeerToPeer_ = progressClient_->isHostingWirelessAccessPoint() || progressClient_->isJoinedToWirelessAccessPoint();
    if (!changed) return;
    refreshNames();
    switchToCorrectViewMode();
    refreshConnectionStatus();
    // Told last, when sourceName() already gives the new name.
    if (sourceNameObserver_) sourceNameObserver_();
}

// 0 stands for having no client, either before viewDidLoad or after tearDown.
std::uint64_t MigrationProgressViewController::requestState() const {
    return progressClient_ ? progressClient_->requestState() : 0;
}

std::uint64_t MigrationProgressViewController::requestType() const {
    return progressClient_ ? progressClient_->requestType() : 0;
}

// --- View modes

void MigrationProgressViewController::switchToCorrectViewMode() {
    if (!isViewLoaded()) return;
    if (sourceSystem_)
        transitionToDualComputerView();
    else
        switchToSingleComputerView();
}

// Hides the source's views and also makes them transparent, so that a later change to two
// computers can fade them in from nothing.
void MigrationProgressViewController::switchToSingleComputerView() {
    dual_ = false;
    // The stack centres this computer alone.
    targetIconView_->hidden.set(false);
    for (ui::View* view : std::initializer_list<ui::View*>{sourceIconView_.get(), toArrowIconView_.get(),
                                                          sourceNameField_.get(), recommendationField_.get()}) {
        view->hidden.set(true);
        view->alpha.set(0);
    }
    // The whole column goes, so the stack keeps no room for it beside this computer.
    sourceIconView_->superview()->hidden.set(true);
}

void MigrationProgressViewController::transitionToDualComputerView() {
    // Without this test a later change of source would run the fade again.
    if (dual_) return;
    dual_ = true;
    // The column is shown before its contents, which would stay invisible inside a hidden parent.
    sourceIconView_->superview()->hidden.set(false);
    for (ui::View* view : std::initializer_list<ui::View*>{targetIconView_.get(), sourceIconView_.get(),
                                                          toArrowIconView_.get(), sourceNameField_.get(),
                                                          recommendationField_.get()})
        view->hidden.set(false);
    sourceIconView_->image.set(ui::Image::symbol("desktopcomputer", "\u25AD"));
    // Not part of the fade below, so its transparency is undone at once. This computer's icon was
    // never made transparent and needs nothing.
    recommendationField_->alpha.set(1);
    ui::AnimationGroup::run(kDualAnimation, [this](ui::AnimationGroup& group) {
        group.fade(*sourceIconView_, 1);
        group.fade(*toArrowIconView_, 1);
        group.fade(*sourceNameField_, 1);
    });
}

// --- The arrow

void MigrationProgressViewController::startAnimatingTransferArrow() {
    // Called for each update outside the pathing phase, so if the arrow is still hidden a later
    // update can start it.
    if (transferArrowIsAnimated_ || toArrowIconView_->hidden.get()) return;
    toArrowIconView_->accessibilityHelp.set(ProgressStrings::localized("MIGRATION_PROGRESS_ARROW_MOVING"));
    transferArrowIsAnimated_ = true;
}

void MigrationProgressViewController::stopAnimatingTransferArrow() {
    // The arrow is missing until the view has loaded.
    if (toArrowIconView_) toArrowIconView_->accessibilityHelp.set(std::string());
    transferArrowIsAnimated_ = false;
}

// --- Texts

void MigrationProgressViewController::setProgressString(std::string text) {
    // The text is kept in the member even when there is no field to show it; the two setters below
    // work the same way.
    progressString_ = std::move(text);
    if (statusField_) statusField_->stringValue.set(progressString_);
}

void MigrationProgressViewController::setBytesRemainingString(std::string text) {
    bytesRemainingString_ = std::move(text);
    if (filesField_) filesField_->stringValue.set(bytesRemainingString_);
}

void MigrationProgressViewController::setTimeRemainingString(std::string text) {
    timeRemainingString_ = std::move(text);
    if (timeRemainingField_) timeRemainingField_->stringValue.set(timeRemainingString_);
}

// --- The listener

void MigrationProgressViewController::engineProgressUpdate(const platform::Value& update) {
    // Tested on the framework's thread: updates after the end change nothing.
    if (progressCompleted_) return;
    onMain([update](MigrationProgressViewController& me) { me.handleProgressUpdate(update); });
}

void MigrationProgressViewController::handleProgressUpdate(const platform::Value& update) {
    // The completion test is repeated because an update queued earlier can run after the
    // completion block.
    if (!progressClient_ || update.isNull() || progressCompleted_) return;
    const auto completed = numberAt(update, kProgressCompletedItems);
    // A missing or zero count leaves the earlier text in place.
    if (completed && *completed != 0) {
        setBytesRemainingString(ProgressStrings::formatted("MIGRATION_ENGINE_FILES_TRANSFERRED_TERSE",
                                                          {ProgressStrings::grouped(*completed)}));
        const auto total = numberAt(update, kProgressTotalItems);
        // The detailed form needs a total; without one, the earlier help text stays.
        if (total && *total != 0)
            progressIndicator_->accessibilityHelp.set(
                ProgressStrings::formatted("MIGRATION_ENGINE_FILES_TRANSFERRED_DETAILED",
                                           {ProgressStrings::grouped(*completed), ProgressStrings::grouped(*total)}));
    }
    // An update without a description clears the line rather than leaving the previous phase's
    // text.
    setProgressString(textAt(update, kProgressPhaseDescription).value_or(std::string()));
    const bool pathing = numberAt(update, kProgressCurrentPhase).value_or(0) == kPhasePathing;
    if (pathing) {
        // Runs after the file count was set above, so during pathing the phase's own detail wins
        // over it.
        if (auto sub = textAt(update, kProgressPhaseSubDescription)) setBytesRemainingString(*sub);
    } else {
        startAnimatingTransferArrow();
    }
    const double overall = realAt(update, kProgressOverallProgress).value_or(0);
    // The bar shows a figure only outside pathing and above nothing: 42.5 fills it to 42.5 of 100,
    // while a missing or zero value sets it moving again. The inner tests start or stop the
    // animation only when the mode changes.
    if (!pathing && overall != 0) {
        if (progressIndicator_->indeterminate.get()) {
            progressIndicator_->stopAnimation();
            progressIndicator_->indeterminate.set(false);
        }
        progressIndicator_->doubleValue.set(overall);
    } else if (!progressIndicator_->indeterminate.get()) {
        progressIndicator_->indeterminate.set(true);
        progressIndicator_->startAnimation();
    }
    const auto remaining = numberAt(update, kProgressOverallTimeRemaining);
    // No estimate, or one under a second, keeps the last time shown.
    if (!remaining || *remaining < 1) return;
    // Short estimates are raised to a minute: 15 becomes 60, while 90 stays 90.
    const std::int64_t seconds = std::max<std::int64_t>(*remaining, 60);
    const std::string time = platform::locale::timeRemainingText(seconds);
    const double rate = realAt(update, kProgressSmoothedSizeRate).value_or(0);
    // A rate of at least 2 is rounded, formatted and remembered. A lower or missing one reuses the
    // remembered text, so the rate does not vanish between updates. Until a first rate has come,
    // the time stands alone and keeps its ellipsis.
    if (rate >= 2) {
        lastKnownSizeRateString_ =
            platform::locale::ByteCountFormatter().stringFromByteCount(static_cast<std::int64_t>(std::llround(rate)));
        setTimeRemainingString(ProgressStrings::formatted("MIGRATION_ENGINE_REMAINING_NOUNITS_FORMAT",
                                                          {withoutEllipses(time), lastKnownSizeRateString_}));
    } else if (!lastKnownSizeRateString_.empty()) {
        setTimeRemainingString(ProgressStrings::formatted("MIGRATION_ENGINE_REMAINING_NOUNITS_FORMAT",
                                                          {withoutEllipses(time), lastKnownSizeRateString_}));
    } else {
        setTimeRemainingString(time);
    }
}

void MigrationProgressViewController::migrationRequestCompletedState(std::uint64_t state, std::uint64_t advancingTo,
                                                                     const platform::Value& errorsAndWarnings) {
    onMain([state, advancingTo, errorsAndWarnings](MigrationProgressViewController& me) {
        me.progressIndicator_->stopAnimation();
        me.progressIndicator_->indeterminate.set(false);
        me.progressIndicator_->doubleValue.set(100);
        // From here on both tests in the update path drop progress reports, so a late one cannot
        // move the bar back from 100.
        me.progressCompleted_ = true;
        me.setTimeRemainingString(std::string());
        me.setProgressString(ProgressStrings::localized("MIGRATION_COMPLETING"));
        me.closeConnectionsDetailsSheet();
        // With nobody to take the result, no hand-over is scheduled and the bar stays full.
        if (me.delegate_.expired()) return;
        std::weak_ptr<ui::Responder> weak = me.weak_from_this();
        // Kept in a member so that tearDown and the destructor can cancel it during the delay.
        me.handOver_ = platform::DispatchQueue::main()->asyncAfter(
            kCompletionHandOver, [weak, state, advancingTo, errorsAndWarnings] {
                auto view = std::static_pointer_cast<MigrationProgressViewController>(weak.lock());
                if (!view || view->tornDown_) return;
                // The bar moves again, since what follows the hand-over reports no amount.
                view->progressIndicator_->indeterminate.set(true);
                view->progressIndicator_->startAnimation();
                // Locked anew, because the delegate may have gone during the delay.
                if (auto delegate = view->delegate_.lock())
                    delegate->migrationRequestCompletedState(state, advancingTo, errorsAndWarnings);
            });
    });
}

void MigrationProgressViewController::engineStartedWithRequestUUID(const std::string&, std::uint64_t) {
    // A started engine has its source, so the alert and the memory of the disconnection both go.
    onMain([](MigrationProgressViewController& me) { me.dismissSystemDisappearedAlert(); });
}

void MigrationProgressViewController::engineStateChanged(std::uint64_t state) {
    onMain([state](MigrationProgressViewController& me) {
        // Any state other than the missing source ends an open alert. It closes through endSheet,
        // so neither of its buttons' actions runs.
        if (state == kListenerEngineSourceMissing)
            me.showSystemDisappearedAlert();
        else if (me.systemDisappearanceAlert_)
            me.endSheet(me.systemDisappearanceAlert_);
        me.refreshConnectionStatus();
    });
}

void MigrationProgressViewController::daemonConnectionLost() {
    onMain([](MigrationProgressViewController& me) {
        // The handler is optional; without one the loss goes no further.
        if (me.connectionLostHandler_) me.connectionLostHandler_();
    });
}

// --- Tear-down

void MigrationProgressViewController::tearDown() {
    HXLOG_AT(kTearDownFunction, "MigrationProgressViewController: tearing down");
    // Replacing the subscription ends the watch, and the observer is dropped too, before the
    // client goes.
    networkNameWatch_ = {};
    sourceNameObserver_ = nullptr;
    if (handOver_) handOver_->cancel();
    // The client is told to stop before the reference is dropped, because a running connections
    // request may still hold it.
    if (progressClient_) progressClient_->tearDown();
    progressClient_.reset();
    // A visible sheet is ended while its controller still exists.
    if (connectionsDetailsController_ && connectionsDetailsController_->isVisible())
        connectionsDetailsController_->endSheet();
    connectionsDetailsController_.reset();
    if (isViewLoaded()) stopAnimatingTransferArrow();
    // Blocks already queued hold weak references that may still resolve; this flag is what makes
    // them stop.
    tornDown_ = true;
}
