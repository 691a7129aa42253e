/*
 * Shows the list of countries and keeps one of them chosen, so that Continue always has a country
 * to go forward with. The rows are a copy of the manager's shown list: loadView builds the table,
 * and reloadRows refills it and carries the choice over. willBecomeVisible refreshes the list,
 * starts the greeting or the auto-advance countdown, begins observing and applies a
 * cloud-configured region. Later Wi-Fi scans and cloud configurations may still move the selection
 * until a person picks a row, which sets selectionDidChange_. stopNarrexAndCleanUpObservers ends
 * the greeting and the observations.
 */
#include "intl/country/CountryController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickStrings.h"
#include "app/system/HXHardwareUtilities.h"
#include "app/system/HXSleep.h"
#include "app/window/PelwickWindowController.h"
#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/LanguageCookieHandlerProtocol.h"
#include "flow/neighbours/LegalAndRegulatoryManagerProtocol.h"
#include "flow/neighbours/WiFiManagerProtocol.h"
#include "flow/state/HXMarkerFiles.h"
#include "intl/country/CountryGreeting.h"
#include "intl/country/CountryList.h"
#include "intl/country/CountryManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/ScrollView.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

using platform::Value;
namespace ui = platform::ui;

namespace {

// Without a notice the content is 220 + 26 = 246 points high, which is also the frame loadView
// starts from. With a notice the table shrinks to 200, followed by a gap of 16 and the notice's
// own height.
constexpr double kTableHeight = 220;
constexpr double kTableHeightWithNotice = 200;
constexpr double kTableBottomGap = 26;
constexpr double kNoticeGap = 16;
constexpr double kContentWidth = 480;
// The Wi-Fi list settles a moment after its first change.
constexpr auto kSelectFirstItemDelay = std::chrono::milliseconds(100);

// The separator row: a one-point light grey line across the row, which a
// screen reader passes over.
std::shared_ptr<ui::View> separatorCell() {
    auto cell = std::make_shared<ui::View>(ui::Rect{0, 0, kContentWidth, 20});
    // One point high at y = 10 in a cell 20 points high, so the line runs through the middle.
    auto line = std::make_shared<ui::View>(ui::Rect{0, 10, kContentWidth, 1});
    line->layer().backgroundColor.set(ui::Color::grey(0.8));
    cell->addSubview(line);
    cell->accessibilityElement.set(false);
    return cell;
}

}  // namespace

// The table's rows and its questions, answered from the pane's copy of the
// model's shown list.
class CountryController::Rows : public ui::TableDataSource, public ui::TableDelegate {
public:
    explicit Rows(CountryController& pane) : pane_(pane) {}

    // The count and the cells both come from rows_, which reloadRows replaces just before it
    // reloads the table. Changing rows_ anywhere else without a reload would leave the table
    // asking for rows that at() rejects with an exception.
    long numberOfRows(ui::TableView&) override { return static_cast<long>(pane_.rows_.size()); }
    Value objectValue(ui::TableView&, const ui::TableColumn*, long row) override {
        return CountryList::nameOf(pane_.rows_.at(static_cast<std::size_t>(row)));
    }
    std::shared_ptr<ui::View> viewFor(ui::TableView&, const ui::TableColumn*, long row) override {
        const Value& record = pane_.rows_.at(static_cast<std::size_t>(row));
        if (CountryList::isSeparator(record)) return separatorCell();
        auto label = ui::TextField::label(CountryList::nameOf(record));
        return label;
    }
    // Saying yes has a side effect: the choice counts as the person's, so auto-advance stops and
    // later Wi-Fi or cloud news no longer moves it. Rows without a country code are refused before
    // that.
    bool shouldSelectRow(ui::TableView&, long row) override {
        if (!pane_.isChoosable(row)) return false;
        pane_.rowChosenByPerson();
        return true;
    }
    void selectionDidChange(ui::TableView& table) override {
        // A negative row means nothing is selected, so there is nothing to scroll to; Continue is
        // still updated and goes off.
        if (table.selectedRow() >= 0) table.scrollRowToVisible(table.selectedRow());
        pane_.updateContinue();
    }

private:
    CountryController& pane_;
};

CountryController::CountryController(std::shared_ptr<CountryManager> manager)
    : PelwickViewController(std::string()), manager_(std::move(manager)) {
    setIdentifier(kIdentifier);
    rowSource_ = std::make_shared<Rows>(*this);
    // The greeting's hooks reach the pane only through these; the greeting
    // lives no longer than the pane.
    CountryGreeting::Hooks hooks;
    hooks.startAutoAdvance = [this](int seconds) { startAutoAdvanceAfterDelay(seconds); };
    // Reads languageCookie_ when the greeting asks, not now, so the handler may be set after the
    // pane is made; without one the answer is no.
    hooks.screenReaderWasInUse = [this] { return languageCookie_ && languageCookie_->screenReaderWasInUse(); };
    hooks.glimberAccessible = [] { return HXHardwareUtilities::isGlimberAccessible(); };
    greeting_ = std::make_shared<CountryGreeting>(std::move(hooks));
}

CountryController::~CountryController() {
    // The delayed block holds the pane weakly and would do nothing by itself; cancelling takes it
    // off the queue as well.
    if (pendingSelectFirstItem_) pendingSelectFirstItem_->cancel();
}

// Needs a shared pointer that already owns the pane, so it cannot be called from the constructor.
// The hooks set up there reach it only later, when they run.
std::weak_ptr<CountryController> CountryController::weakSelf() {
    return std::static_pointer_cast<CountryController>(shared_from_this());
}

void CountryController::setProximityZeltEnrollmentManager(
    std::shared_ptr<ProximityZeltEnrollmentManagerProtocol> manager) {
    proximityZeltEnrollmentManager_ = std::move(manager);
    // The manager gets a weak pointer, so being its delegate does not keep the pane alive.
    if (proximityZeltEnrollmentManager_) proximityZeltEnrollmentManager_->setTransitionDelegate(weakSelf());
}

std::shared_ptr<ui::View> CountryController::loadView() {
    auto view = std::make_shared<ui::View>(ui::Rect{0, 0, kContentWidth, kTableHeight + kTableBottomGap});
    countryTableView_ = std::make_shared<ui::TableView>();
    countryTableView_->accessibilityIdentifier.set(kTableIdentifier);
    countryTableView_->accessibilityLabel.set(PelwickStrings::localized("COUNTRY_TABLE_ACCESSIBILITY_LABEL"));
    countryTableView_->allowsEmptySelection.set(false);
    countryTableView_->setDataSource(rowSource_);
    countryTableView_->setDelegate(rowSource_);
    countryTableScrollView_ = std::make_shared<ui::ScrollView>();
    countryTableScrollView_->setDocumentView(countryTableView_);
    view->addSubview(countryTableScrollView_);

    const bool notice = HXNeighbourDefaults::guessedRegionRequiresSafetyNotice(legal_.get());
    // The question above may be asked without a legal manager, but the view can come only from a
    // real one, hence the second check.
    if (notice && legal_) safetyAndHandlingView_ = legal_->getMiniView();
    auto& scroll = *countryTableScrollView_;
    scroll.widthAnchor().equalTo(view->widthAnchor())->setActive(true);
    scroll.leadingAnchor().equalTo(view->leadingAnchor())->setActive(true);
    scroll.topAnchor().equalTo(view->topAnchor())->setActive(true);
    // The layout follows the view, not the notice flag: when a notice is required but no view came
    // back, the plain layout is used.
    if (safetyAndHandlingView_) {
        safetyAndHandlingView_->accessibilityIdentifier.set(kNoticeIdentifier);
        view->addSubview(safetyAndHandlingView_);
        scroll.heightAnchor().equalTo(kTableHeightWithNotice)->setActive(true);
        // The negative constant puts the table's bottom 16 points above the notice. The notice is
        // pinned to the bottom of the view, so the view grows with the height of the notice.
        scroll.bottomAnchor().equalTo(safetyAndHandlingView_->topAnchor(), -kNoticeGap)->setActive(true);
        safetyAndHandlingView_->widthAnchor().equalTo(view->widthAnchor())->setActive(true);
        safetyAndHandlingView_->leadingAnchor().equalTo(view->leadingAnchor())->setActive(true);
        safetyAndHandlingView_->bottomAnchor().equalTo(view->bottomAnchor())->setActive(true);
    } else {
        scroll.heightAnchor().equalTo(kTableHeight)->setActive(true);
        scroll.bottomAnchor().equalTo(view->bottomAnchor(), -kTableBottomGap)->setActive(true);
    }
    buildTemplate(view);
    // Comes last because it fills the table made above and selects a row in it.
    reloadRows();
    return view;
}

void CountryController::buildTemplate(const std::shared_ptr<ui::View>& content) {
    auto header = std::make_shared<ui::OnboardingTemplateView>(PelwickStrings::localized("COUNTRY_TITLE"));
    // The globe: the window tints it with the accent colour and plays it
    // each time the pane shows.
    header->setIconSymbol("globe");
    header->iconView().accessibilityIdentifier.set(kGlobeIdentifier);
    header->setContentView(content);
    setTemplateView(header);
}

void CountryController::reloadRows() {
    platform::Array rows = manager_ ? manager_->countriesShownToTheUser() : platform::Array{};
    // An unchanged list that the table already shows is left alone, so the selection and the
    // scroll position are not disturbed. The row count is compared too, because equal lists do not
    // prove that the table has loaded them.
    if (rows == rows_ && countryTableView_->numberOfRows() == static_cast<long>(rows_.size())) return;
    // Read before rows_ is replaced, since the selected index has meaning only in the old list. If
    // the chosen country was row 5 and the new list has it at row 0, the search by code below
    // selects row 0.
    const Value chosen = userSelectedCountry();
    rows_ = std::move(rows);
    countryTableView_->reloadData();
    // A new list: the person's choice stays chosen where it still stands,
    // otherwise the first row (the first suggestion) is offered.
    const std::string code = CountryList::codeOf(chosen);
    // The empty check matters: searching for an empty code would match the first row that has
    // none, such as a separator.
    if (code.empty() || !selectCountryCode(code)) {
        if (isChoosable(0)) countryTableView_->selectRow(0);
        else countryTableView_->deselectAll();
    }
    updateContinue();
}

// False for a negative row, for a row past the end (so also for row 0 of an empty list) and for a
// row whose record has no country code.
bool CountryController::isChoosable(long row) const {
    if (row < 0 || row >= static_cast<long>(rows_.size())) return false;
    return !CountryList::codeOf(rows_[static_cast<std::size_t>(row)]).empty();
}

// Gives a null value when the table is not made yet, when nothing is selected or when the selected
// row has no code. updateContinue and forwardPaneWithHandler both take null to mean that the pane
// cannot be left forward.
Value CountryController::userSelectedCountry() const {
    if (!countryTableView_) return {};
    const auto& selected = countryTableView_->selectedRows.get();
    if (selected.empty()) return {};
    const long row = selected.back();
    if (!isChoosable(row)) return {};
    return rows_[static_cast<std::size_t>(row)];
}

// Takes the first match, so a country listed twice is chosen at its upper row. When the code is
// not in the list it returns false and leaves the selection as it was.
bool CountryController::selectCountryCode(const std::string& code) {
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (CountryList::codeOf(rows_[row]) != code) continue;
        countryTableView_->selectRow(static_cast<long>(row));
        countryTableView_->scrollRowToVisible(static_cast<long>(row));
        return true;
    }
    return false;
}

// Runs after a delay, so it checks again whether a person has chosen a row meanwhile. A row set by
// the cloud configuration stays selected and is only scrolled into view.
void CountryController::selectFirstItem() {
    if (selectionDidChange_) return;
    if (!configuredByCloud_ && isChoosable(0)) countryTableView_->selectRow(0);
    if (countryTableView_->selectedRow() >= 0) countryTableView_->scrollRowToVisible(countryTableView_->selectedRow());
    updateContinue();
}

void CountryController::rowChosenByPerson() {
    // None of the methods here clears this flag again: once a person has chosen,
    // networkListChanged, didReceiveCloudConfiguration and selectFirstItem leave the selection
    // alone.
    selectionDidChange_ = true;
    HXNeighbourDefaults::cancelAutoAdvance(autoAdvance_.get());
}

void CountryController::updateContinue() {
    if (auto forward = forwardNavigateItem()) forward->setEnabled(!userSelectedCountry().isNull());
}

void CountryController::willBecomeVisible() {
    view();  // the table and its rows exist from here on
    // The Wi-Fi scans heard since the model was made are votes too.
    if (manager_) manager_->refreshCountryLists();
    reloadRows();
    // With a greeting, no countdown starts here; the greeting has its own hook to start one.
    // Without a greeting, the pane starts the countdown itself.
    if (auto hint = greeting_->greetingHint(CountryManager::readingLocale())) {
        setShieldText(*hint);
        greeting_->queueGreetingWithPreferredDelay(CountryGreeting::kGreetingDelay);
    } else {
        startAutoAdvanceAfterDelay(CountryGreeting::kAutoAdvanceWithoutGreeting);
    }
    const bool backAllowed = HXLanguageChooserReturnAllowed();
    if (auto back = backwardNavigateItem()) {
        back->setEnabled(backAllowed);
        back->setHidden(!backAllowed);
    }
    // Observing starts before the region is read, so a configuration that arrives in between is
    // still heard.
    observeSystem();
    if (auto region = HXNeighbourDefaults::cloudConfigurationRegion(cloudConfiguration_.get()))
        configuredByCloud_ = selectCountryCode(*region);
    HXNeighbourDefaults::setLanguageOrder(multilingual_.get(), std::nullopt);
    updateContinue();
}

void CountryController::observeSystem() {
    auto& center = platform::NotificationCenter::defaultCenter();
    auto main = platform::DispatchQueue::main();
    std::weak_ptr<CountryController> weak = weakSelf();
    // Turns a member function into a notification callback that holds the pane weakly; a
    // notification that arrives after the pane is gone does nothing.
    auto on = [weak](void (CountryController::*handler)()) {
        return [weak, handler](const platform::Notification&) {
            if (auto self = weak.lock()) ((*self).*handler)();
        };
    };
    // The sleep watcher posts on its own thread; the pane answers on the main queue.
    sleepObservation_ = center.addObserver(HXSleep_SystemWillSleep_Notification, main, on(&CountryController::systemSleeping));
    wakeObservation_ = center.addObserver(HXSleep_SystemWakingUp_Notification, main, on(&CountryController::systemWaking));
    if (wifi_)
        networkListObservation_ = wifi_->observeNetworkList([weak] {
            if (auto self = weak.lock()) self->networkListChanged();
        });
    cloudConfigurationObservation_ =
        center.addObserver(CloudConfigurationManagerProtocol::notificationNameCloudConfigurationReceived, main,
                           on(&CountryController::didReceiveCloudConfiguration));
}

// For example, a first scan that yields no suggestion refreshes the rows and returns with the
// observation still on. A second one that yields a suggestion ends the observation and selects the
// first row 100 ms later. Without a manager, the first change is enough.
void CountryController::networkListChanged() {
    if (selectionDidChange_ || configuredByCloud_) return;
    // A scan brings country votes: the list is made again from them, and the
    // pane listens on until a country is suggested, so the row offered below
    // is a suggestion rather than the first country of the alphabet.
    if (manager_) {
        const bool suggested = manager_->refreshCountryLists();
        reloadRows();
        if (!suggested) return;
    }
    networkListObservation_.cancel();
    observerRemoved_ = true;
    std::weak_ptr<CountryController> weak = weakSelf();
    // Replaces a selection still waiting, so at most one is pending.
    if (pendingSelectFirstItem_) pendingSelectFirstItem_->cancel();
    pendingSelectFirstItem_ = platform::DispatchQueue::main()->asyncAfter(kSelectFirstItemDelay, [weak] {
        if (auto self = weak.lock()) self->selectFirstItem();
    });
}

void CountryController::didReceiveCloudConfiguration() {
    // A configuration that arrives after the person's own choice does not override it.
    if (selectionDidChange_) return;
    if (auto region = HXNeighbourDefaults::cloudConfigurationRegion(cloudConfiguration_.get()))
        configuredByCloud_ = selectCountryCode(*region);
    updateContinue();
}

// Stops everything that could speak or move on while the machine sleeps. The sound is only
// stopped, not dropped as in stopNarrexAndCleanUpObservers, because systemWaking queues the
// greeting again.
void CountryController::systemSleeping() {
    HXNeighbourDefaults::cancelAutoAdvance(autoAdvance_.get());
    greeting_->cancelGreetingTimer();
    greeting_->stopGreetingSound();
}

void CountryController::systemWaking() { greeting_->queueGreetingWithPreferredDelay(CountryGreeting::kGreetingAfterWake); }

// The block runs on the main queue and holds the pane weakly, so a countdown that ends after the
// pane is gone moves nothing. Choosing a row, system sleep and opening the tutorial each cancel
// the countdown.
void CountryController::startAutoAdvanceAfterDelay(int seconds) {
    std::weak_ptr<CountryController> weak = weakSelf();
    HXNeighbourDefaults::startAutoAdvanceAfterDelay(
        autoAdvance_.get(), seconds,
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            HXLOG_AT("-[CountryController _startAutoAdvanceAfterDelay:]_block_invoke", "Beginning auto-advance");
            self->goToNextPane();
        },
        platform::DispatchQueue::main());
}

void CountryController::didBecomeVisible() {
    if (proximityZeltEnrollmentManager_) proximityZeltEnrollmentManager_->startBroadcasting();
    // A person on the keyboard starts in the list: the arrows choose at once.
    if (auto* window = countryTableView_ ? countryTableView_->window() : nullptr)
        window->makeFirstResponder(countryTableView_.get());
}

// Queued on the main queue instead of moving on inside the manager's call, so the manager may ask
// from any thread.
void CountryController::proximityZeltEnrollmentManagerRequestsTransition() {
    std::weak_ptr<CountryController> weak = weakSelf();
    platform::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->goToNextPane();
    });
}

void CountryController::forwardPaneWithHandler(NavigationHandler handler) {
    // Refuses by answering the handler with false. Disabling Continue covers only the button, so
    // this check also holds for requests that reach the pane by another way.
    if (userSelectedCountry().isNull()) return handler(*this, false);
    PelwickViewController::forwardPaneWithHandler(std::move(handler));
}

void CountryController::toggleNarrexTraining(ui::Responder&) {
    // The countdown stops first, so that the pane does not move on behind the open tutorial.
    HXNeighbourDefaults::cancelAutoAdvance(autoAdvance_.get());
    auto controller = windowController();
    greeting_->openTutorial(controller ? controller->window() : nullptr);
}

void CountryController::stopNarrexAndCleanUpObservers() {
    // The timer goes before the sound, so that it cannot fire for a greeting whose sound has been
    // dropped.
    greeting_->cancelGreetingTimer();
    greeting_->dropGreetingSound();
    sleepObservation_.reset();
    wakeObservation_.reset();
    cloudConfigurationObservation_.reset();
    // The Wi-Fi observation ends here too when it has not ended by itself:
    // an observation kept past this point would outlive the pane's purpose.
    networkListObservation_.cancel();
}
