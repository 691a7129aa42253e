#pragma once
// The time-zone part of the date-and-time settings ("DateAndTime/TimeZone"):
// the person types the name of a city near them, picks it from the zones
// that match (or presses Return for the first), and the zone is set through
// the platform service. The line under the list says which zone is set, or
// why it could not be.
//
// Accessibility identifiers: "ClosestCity" (the search field),
// "MatchingCities" (the list), "TimeZoneStatus" (the line under it).
// Main thread only; the service's reply comes back on the main queue and is
// dropped once the pane is gone.

#include "platform/prefpanes/PreferencePane.h"
#include "platform/timezone/TimeZoneDatabase.h"
#include "platform/timezone/TimeZoneSetting.h"
#include "platform/ui/Subscription.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class StackView;
class TableView;
class TextField;
}  // namespace platform::ui

namespace platform::timezone {

class TimeZonePreferencePane : public prefpanes::PreferencePane,
                               public std::enable_shared_from_this<TimeZonePreferencePane> {
public:
    static constexpr const char* kIdentifier = "DateAndTime/TimeZone";
    static constexpr std::size_t kMaxMatches = 8;

    TimeZonePreferencePane(std::shared_ptr<TimeZoneSetting> setting, const TimeZoneDatabase& database);
    ~TimeZonePreferencePane() override;

    std::shared_ptr<ui::View> mainView() override;
    std::shared_ptr<ui::View> firstKeyView() override;
    std::shared_ptr<ui::View> lastKeyView() override;

    // Sets the zone of the first match of the typed text, or of a row.
    void chooseFirstMatch();
    void chooseMatch(long row);
    const std::vector<TimeZoneEntry>& matches() const { return matches_; }
    std::string status() const;

private:
    class Rows;
    void build();
    void search(const std::string& text);
    void choose(const TimeZoneEntry& zone);
    void showStatus(const std::string& text);

    std::shared_ptr<TimeZoneSetting> setting_;
    const TimeZoneDatabase& database_;
    std::vector<TimeZoneEntry> matches_;
    std::shared_ptr<Rows> rows_;
    std::shared_ptr<ui::StackView> view_;
    std::shared_ptr<ui::TextField> cityField_;
    std::shared_ptr<ui::TableView> list_;
    std::shared_ptr<ui::TextField> statusLine_;
    ui::Subscription cityChanges_;
};

}  // namespace platform::timezone
