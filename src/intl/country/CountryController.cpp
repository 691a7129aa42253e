#include "intl/country/CountryController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickStrings.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/LegalAndRegulatoryManagerProtocol.h"
#include "flow/state/HXMarkerFiles.h"
#include "intl/country/CountryList.h"
#include "intl/country/CountryManager.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ScrollView.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

using platform::Value;
namespace ui = platform::ui;

namespace {

constexpr double kTableHeight = 220;
constexpr double kTableHeightWithNotice = 200;
constexpr double kTableBottomGap = 26;
constexpr double kNoticeGap = 16;
constexpr double kContentWidth = 480;

// The separator row: a one-point light grey line across the row, which a
// screen reader passes over.
std::shared_ptr<ui::View> separatorCell() {
    auto cell = std::make_shared<ui::View>(ui::Rect{0, 0, kContentWidth, 20});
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
    bool shouldSelectRow(ui::TableView&, long row) override {
        if (!pane_.isChoosable(row)) return false;
        pane_.rowChosenByPerson();
        return true;
    }
    void selectionDidChange(ui::TableView& table) override {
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
}

CountryController::~CountryController() = default;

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
    if (notice && legal_) safetyAndHandlingView_ = legal_->getMiniView();
    auto& scroll = *countryTableScrollView_;
    scroll.widthAnchor().equalTo(view->widthAnchor())->setActive(true);
    scroll.leadingAnchor().equalTo(view->leadingAnchor())->setActive(true);
    scroll.topAnchor().equalTo(view->topAnchor())->setActive(true);
    if (safetyAndHandlingView_) {
        safetyAndHandlingView_->accessibilityIdentifier.set(kNoticeIdentifier);
        view->addSubview(safetyAndHandlingView_);
        scroll.heightAnchor().equalTo(kTableHeightWithNotice)->setActive(true);
        scroll.bottomAnchor().equalTo(safetyAndHandlingView_->topAnchor(), -kNoticeGap)->setActive(true);
        safetyAndHandlingView_->widthAnchor().equalTo(view->widthAnchor())->setActive(true);
        safetyAndHandlingView_->leadingAnchor().equalTo(view->leadingAnchor())->setActive(true);
        safetyAndHandlingView_->bottomAnchor().equalTo(view->bottomAnchor())->setActive(true);
    } else {
        scroll.heightAnchor().equalTo(kTableHeight)->setActive(true);
        scroll.bottomAnchor().equalTo(view->bottomAnchor(), -kTableBottomGap)->setActive(true);
    }
    buildTemplate(view);
    reloadRows();
    return view;
}

void CountryController::buildTemplate(const std::shared_ptr<ui::View>& content) {
    auto header = std::make_shared<ui::OnboardingTemplateView>(PelwickStrings::localized("COUNTRY_TITLE"));
    header->setContentView(content);
    setTemplateView(header);
}

void CountryController::reloadRows() {
    platform::Array rows = manager_ ? manager_->countriesShownToTheUser() : platform::Array{};
    if (rows == rows_ && countryTableView_->numberOfRows() == static_cast<long>(rows_.size())) return;
    const Value chosen = userSelectedCountry();
    rows_ = std::move(rows);
    countryTableView_->reloadData();
    // A new list: the person's choice stays chosen where it still stands,
    // otherwise the first row (the first suggestion) is offered.
    const std::string code = CountryList::codeOf(chosen);
    if (code.empty() || !selectCountryCode(code)) {
        if (isChoosable(0)) countryTableView_->selectRow(0);
        else countryTableView_->deselectAll();
    }
    updateContinue();
}

bool CountryController::isChoosable(long row) const {
    if (row < 0 || row >= static_cast<long>(rows_.size())) return false;
    return !CountryList::codeOf(rows_[static_cast<std::size_t>(row)]).empty();
}

Value CountryController::userSelectedCountry() const {
    if (!countryTableView_) return {};
    const auto& selected = countryTableView_->selectedRows.get();
    if (selected.empty()) return {};
    const long row = selected.back();
    if (!isChoosable(row)) return {};
    return rows_[static_cast<std::size_t>(row)];
}

bool CountryController::selectCountryCode(const std::string& code) {
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (CountryList::codeOf(rows_[row]) != code) continue;
        countryTableView_->selectRow(static_cast<long>(row));
        countryTableView_->scrollRowToVisible(static_cast<long>(row));
        return true;
    }
    return false;
}

void CountryController::rowChosenByPerson() {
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
    const bool backAllowed = HXLanguageChooserReturnAllowed();
    if (auto back = backwardNavigateItem()) {
        back->setEnabled(backAllowed);
        back->setHidden(!backAllowed);
    }
    HXNeighbourDefaults::setLanguageOrder(multilingual_.get(), std::nullopt);
    updateContinue();
}

void CountryController::didBecomeVisible() {
    // A person on the keyboard starts in the list: the arrows choose at once.
    if (auto* window = countryTableView_ ? countryTableView_->window() : nullptr)
        window->makeFirstResponder(countryTableView_.get());
}

void CountryController::forwardPaneWithHandler(NavigationHandler handler) {
    if (userSelectedCountry().isNull()) return handler(*this, false);
    PelwickViewController::forwardPaneWithHandler(std::move(handler));
}

void CountryController::toggleNarrexTraining(ui::Responder&) {
    HXNeighbourDefaults::cancelAutoAdvance(autoAdvance_.get());
    HXLOG_AT("-[CountryController toggleNarrexTraining:]", "No screen-reader tutorial on this system");
}

void CountryController::stopNarrexAndCleanUpObservers() {
    // No greeting timer, sound or observers are started on this system.
}
