/*
 * Builds the view for picking a time zone by city and carries the choice to the setting service.
 * Typing runs search(), which refills matches_ and reloads the table; Rows shows that same vector.
 * Return and a click on a row both end in choose(), which sends the zone's name and shows
 * progress, then the outcome, in the status line. The views are made on first request, so the
 * methods that can run earlier check for them.
 */
#include "platform/timezone/TimeZonePreferencePane.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TextField.h"

#include <fmt/format.h>

namespace platform::timezone {

// Feeds the table from the pane's own vector by reference, not from a copy. A change to the
// matches is therefore visible here at once, and the table must be told to reload after it.
class TimeZonePreferencePane::Rows : public ui::TableDataSource {
public:
    explicit Rows(const std::vector<TimeZoneEntry>& matches) : matches_(matches) {}
    long numberOfRows(ui::TableView&) override { return static_cast<long>(matches_.size()); }
    Value objectValue(ui::TableView&, const ui::TableColumn*, long row) override {
        const TimeZoneEntry& zone = matches_.at(static_cast<std::size_t>(row));
        return fmt::format("{} ({})", zone.city, zone.name);
    }

private:
    const std::vector<TimeZoneEntry>& matches_;
};

TimeZonePreferencePane::TimeZonePreferencePane(std::shared_ptr<TimeZoneSetting> setting,
                                               const TimeZoneDatabase& database)
    : setting_(std::move(setting)), database_(database), rows_(std::make_shared<Rows>(matches_)) {}

TimeZonePreferencePane::~TimeZonePreferencePane() = default;

std::shared_ptr<ui::View> TimeZonePreferencePane::mainView() {
    if (!view_) build();
    return view_;
}

// Building first makes sure that the field exists, even if nobody has asked for the main view yet.
std::shared_ptr<ui::View> TimeZonePreferencePane::firstKeyView() {
    mainView();
    return cityField_;
}

std::shared_ptr<ui::View> TimeZonePreferencePane::lastKeyView() {
    mainView();
    return list_;
}

void TimeZonePreferencePane::build() {
    // The callbacks hold the pane weakly because the pane owns the controls that hold the
    // callbacks; a strong pointer would form a cycle and keep both alive. weak_from_this() needs
    // the pane to be owned by a shared_ptr, otherwise it is empty and the callbacks do nothing.
    std::weak_ptr<TimeZonePreferencePane> weak = weak_from_this();
    view_ = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    view_->alignment.set(ui::StackAlignment::Fill);
    view_->spacing.set(10);

    cityField_ = std::make_shared<ui::TextField>();
    cityField_->editable.set(true);
    cityField_->placeholder.set("Type the name of a city near you");
    cityField_->accessibilityIdentifier.set("ClosestCity");
    cityField_->accessibilityLabel.set("Closest City");
    cityChanges_ = cityField_->textDidChange.connect([weak] {
        if (auto self = weak.lock()) self->search(self->cityField_->stringValue.get());
    });
    cityField_->setAction([weak](ui::Control&) {
        if (auto self = weak.lock()) self->chooseFirstMatch();
    });

    list_ = std::make_shared<ui::TableView>();
    list_->accessibilityIdentifier.set("MatchingCities");
    list_->accessibilityLabel.set("Matching Cities");
    list_->setDataSource(rows_);
    list_->setAction([weak](ui::Control& sender) {
        if (auto self = weak.lock()) self->chooseMatch(static_cast<ui::TableView&>(sender).clickedRow());
    });

    statusLine_ = std::make_shared<ui::TextField>();
    statusLine_->editable.set(false);
    statusLine_->accessibilityIdentifier.set("TimeZoneStatus");

    view_->addArrangedSubview(cityField_);
    view_->addArrangedSubview(list_);
    view_->addArrangedSubview(statusLine_);
    cityField_->setNextKeyView(list_);
}

void TimeZonePreferencePane::search(const std::string& text) {
    matches_.clear();
    if (!text.empty()) {
        auto found = database_.matching(text);
        // The database puts cities that start with the text first, so the cut drops the weaker
        // matches: of 12 found, the first 8 stay.
        if (found.size() > kMaxMatches) found.resize(kMaxMatches);
        matches_ = std::move(found);
    }
    list_->reloadData();
}

void TimeZonePreferencePane::chooseFirstMatch() {
    if (!view_) return;
    // Searches again so that the choice follows the text now in the field, whatever the last
    // search was for.
    search(cityField_->stringValue.get());
    if (matches_.empty()) return showStatus("No city matches that name.");
    choose(matches_.front());
}

void TimeZonePreferencePane::chooseMatch(long row) {
    // The sign is tested before the cast, as -1 would become a huge index. A row past the end is
    // ignored too.
    if (row < 0 || static_cast<std::size_t>(row) >= matches_.size()) return;
    choose(matches_[static_cast<std::size_t>(row)]);
}

void TimeZonePreferencePane::choose(const TimeZoneEntry& zone) {
    std::weak_ptr<TimeZonePreferencePane> weak = weak_from_this();
    showStatus(fmt::format("Setting the time zone to {}…", zone.name));
    // The name is copied into the callback because `zone` refers into matches_, which a new search
    // may refill before the reply comes.
    setting_->setTimeZone(zone.name, [weak, name = zone.name](std::optional<Error> error) {
        // The reply may come on any thread, so the pane is locked and its view touched only once
        // back on the main queue.
        DispatchQueue::main()->async([weak, name, error] {
            auto self = weak.lock();
            if (!self) return;
            self->showStatus(error ? fmt::format("The time zone could not be set to {}.", name)
                                   : fmt::format("Time zone: {}", name));
        });
    });
}

void TimeZonePreferencePane::showStatus(const std::string& text) {
    if (statusLine_) statusLine_->stringValue.set(text);
}

std::string TimeZonePreferencePane::status() const { return statusLine_ ? statusLine_->stringValue.get() : ""; }

}  // namespace platform::timezone
