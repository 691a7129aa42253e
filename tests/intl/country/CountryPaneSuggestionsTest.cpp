// The country pane with the real country model and what hangs on its
// suggestions, headless on the driver's manual clock: the small safety
// notice under the table, which the real legal rules decide from the
// model's suggestion, and the Wi-Fi votes heard while the pane is shown,
// which make the list again before its first row is offered.

#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "intl/country/CountryController.h"
#include "intl/country/CountryFlowItem.h"
#include "intl/country/CountryList.h"
#include "intl/country/CountryManager.h"
#include "legal/regulatory/LegalAndRegulatoryManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "platform/prefs/Preferences.h"
#include "platform/ui/controls/ScrollView.h"
#include "platform/ui/controls/TableView.h"
#include "support/PaneHarness.h"
#include "support/fakes/FakeFrankenDrummetManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::PaneHarness;
using Codes = std::vector<std::string>;
using platform::Value;

// What the Wi-Fi scans have advertised so far, as the model's source reads it.
class Scans {
public:
    void advertise(Codes codes) {
        std::lock_guard lock(mutex_);
        codes_ = std::move(codes);
    }
    std::optional<Codes> codes() const {
        std::lock_guard lock(mutex_);
        ++asked_;
        if (codes_.empty()) return std::nullopt;
        return codes_;
    }

    // How many times the model read them.
    int asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    mutable std::mutex mutex_;
    Codes codes_;
    mutable int asked_ = 0;
};

class CountryPaneSuggestions : public ::testing::Test {
protected:
    CountryPaneSuggestions() {
        platform::StringTable::setPreferredLanguages({"en-US"});
        platform::Preferences::setCurrentUserHome("/var/setup");
    }
    ~CountryPaneSuggestions() override {
        platform::StringTable::setPreferredLanguages({});
        platform::Preferences::resetProcessState();
    }

    // The real item over the real model, whose firmware names `firmware` and
    // whose Wi-Fi codes are `scans`', and the real legal rules over that
    // model; the machine's rules want the notice in KR and BR.
    bool show(std::optional<std::string> firmware) {
        harness->root.write("/var/lib/arvenel/services/safety-notice.plist",
                            platform::plist::serialize(Value::dictionary(
                                {{"RegionsRequiringNotice", Value::array({"KR", "BR"})}})));
        harness->neighbours.country.reset();
        auto drummet = drummet_;
        auto record = record_;
        auto scans = scans_;
        HXFlowItemDescriptor descriptor = CountryFlowItem::descriptor();
        descriptor.make = [=, make = descriptor.make](const std::shared_ptr<SetupStateManager>& state) {
            CountryManager::Sources sources;
            sources.firmwareOverride = [firmware] { return firmware; };
            sources.wifiCountryCodes = [scans] { return scans->codes(); };
            auto model = std::make_shared<CountryManager>(state->systemAdministration(), sources);
            state->setCountryManager(model);
            state->setLegalAndRegulatoryManager(std::make_shared<LegalAndRegulatoryManager>(model, *record));
            state->setDrummetManager(drummet);
            return make(state);
        };
        return harness->show(std::move(descriptor)) && harness->waitForIdlePane(CountryController::kIdentifier);
    }
    void restart() {
        harness.reset();
        harness = std::make_unique<PaneHarness>();
    }

    CountryController& pane() { return dynamic_cast<CountryController&>(*harness->pane()); }
    platform::ui::TableView& table() {
        return *harness->driver.find<platform::ui::TableView>(CountryController::kTableIdentifier);
    }
    std::string chosenCode() { return CountryList::codeOf(pane().userSelectedCountry()); }
    std::string firstRow() { return CountryList::codeOf(pane().rows().at(0)); }
    // The scroll view that holds the table, in window coordinates.
    platform::ui::Rect tableFrame() {
        for (auto* view = table().superview(); view; view = view->superview())
            if (dynamic_cast<platform::ui::ScrollView*>(view)) return view->frameInWindow();
        return table().frameInWindow();
    }

    std::unique_ptr<PaneHarness> harness = std::make_unique<PaneHarness>();
    std::shared_ptr<fakes::FakeFrankenDrummetManager> drummet_ = std::make_shared<fakes::FakeFrankenDrummetManager>();
    std::shared_ptr<HXPerUserState> record_ = std::make_shared<HXPerUserState>();
    std::shared_ptr<Scans> scans_ = std::make_shared<Scans>();
};

TEST_F(CountryPaneSuggestions, TheFirmwareCountryDecidesTheSafetyNoticeUnderTheTable) {
    struct Case {
        const char* firmware;
        bool notice;
    };
    for (const Case& c : {Case{"KR", true}, Case{"US", false}}) {
        SCOPED_TRACE(c.firmware);
        restart();
        ASSERT_TRUE(show(std::string(c.firmware)));
        EXPECT_EQ(chosenCode(), c.firmware);
        EXPECT_EQ(pane().showsSafetyNotice(), c.notice);
        EXPECT_EQ(harness->driver.exists(CountryController::kNoticeIdentifier), c.notice);
        if (!c.notice) continue;
        ASSERT_TRUE(harness->driver.isShown(CountryController::kNoticeIdentifier));
        EXPECT_TRUE(harness->driver.isShown("SafetyAndHandlingMiniTitle"));
        EXPECT_TRUE(harness->driver.isShown("SafetyAndHandlingLearnMoreButton"));
        const auto notice = harness->driver.find(CountryController::kNoticeIdentifier)->frameInWindow();
        const auto list = tableFrame();
        EXPECT_DOUBLE_EQ(list.height(), 200) << "the table gives the notice room";
        EXPECT_DOUBLE_EQ(notice.minY() - list.maxY(), 16) << "the notice stands just under the table";
        EXPECT_DOUBLE_EQ(notice.minX(), list.minX());
        EXPECT_DOUBLE_EQ(notice.width(), list.width());
    }
}

TEST_F(CountryPaneSuggestions, WiFiVotesHeardWhileShownMakeTheListBeforeItsFirstRowIsOffered) {
    ASSERT_TRUE(show(std::nullopt));
    ASSERT_EQ(firstRow(), "AF") << "no suggestion yet: the sorted list alone";
    ASSERT_EQ(harness->neighbours.wifi->networkListObservers(), 1u);

    // A scan without country codes changes nothing, and the pane listens on.
    // The model reads the votes once per change of the list.
    const int asked = scans_->asked();
    harness->neighbours.wifi->changeNetworkList();
    EXPECT_EQ(scans_->asked(), asked + 1);
    harness->driver.advance(std::chrono::seconds(1));
    EXPECT_EQ(firstRow(), "AF");
    EXPECT_FALSE(pane().observerRemoved());
    EXPECT_EQ(harness->neighbours.wifi->networkListObservers(), 1u);

    // Networks that advertise New Zealand: the list leads with it, and a
    // moment later it is the row offered.
    scans_->advertise({"NZ", "NZ", "AU"});
    harness->neighbours.wifi->changeNetworkList();
    EXPECT_EQ(scans_->asked(), asked + 2);
    EXPECT_EQ(firstRow(), "NZ");
    EXPECT_TRUE(pane().observerRemoved());
    EXPECT_EQ(harness->neighbours.wifi->networkListObservers(), 0u);
    harness->driver.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(table().selectedRow(), 0);
    EXPECT_EQ(chosenCode(), "NZ");
    EXPECT_FALSE(pane().selectionDidChange()) << "offered, not chosen by the person";

    // Later scans no longer move the list.
    scans_->advertise({"AU"});
    harness->neighbours.wifi->changeNetworkList();
    harness->driver.advance(std::chrono::seconds(1));
    EXPECT_EQ(chosenCode(), "NZ");
}

TEST_F(CountryPaneSuggestions, VotesNeverMoveTheRowThePersonChose) {
    ASSERT_TRUE(show(std::nullopt));
    long italy = -1;
    for (std::size_t row = 0; row < pane().rows().size(); ++row)
        if (CountryList::codeOf(pane().rows()[row]) == "IT") italy = static_cast<long>(row);
    ASSERT_TRUE(harness->driver.selectRow(CountryController::kTableIdentifier, italy));
    scans_->advertise({"NZ"});
    harness->neighbours.wifi->changeNetworkList();
    harness->driver.advance(std::chrono::seconds(1));
    EXPECT_EQ(chosenCode(), "IT");
    EXPECT_EQ(firstRow(), "AF") << "the list the person chose from stays";
}

}  // namespace
