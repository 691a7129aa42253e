#pragma once
// The country-and-region pane of a first-boot setup: a table of countries,
// the suggested ones first, then every country; under it, in regions that
// require it, the small safety-and-handling notice. The person chooses a row
// and presses Continue; the flow item (CountryFlowItem) commits the choice,
// the pane itself writes nothing to the system.
//
// The separator row between the suggestions and the full list cannot be
// chosen, and Continue stays disabled until a real country is chosen.
//
// While it is shown the pane also
// - greets a person who may need the screen reader (CountryGreeting): a hint
//   on the shield windows, the spoken introduction after 20 s (at once when
//   the screen reader was on in the language chooser), and the tutorial that
//   Escape opens (the window controller's rule);
// - advances by itself, through the auto-advance manager, 60 s after it is
//   shown without a greeting, 40 s after a greeting that did not play, 10 s
//   after the introduction ended; the manager runs the block only when device
//   management asks for unattended setup, and a row chosen by the person, a
//   sleep or the tutorial cancels it;
// - stops the greeting when the machine sleeps and queues it again (15 s)
//   when it wakes;
// - selects the region of the enrollment configuration, when there is one;
//   otherwise, while the person has chosen no row, each change of the Wi-Fi
//   list makes the rows again from the countries the networks advertise,
//   and once a country is suggested the pane stops listening and selects
//   row 0 (the first suggestion);
// - plays the globe animation and announces the machine to a nearby device
//   that can drive enrollment, moving on when that device asks.
//
// Every observation and the greeting timer end when the flow item leaves
// the pane forward (stopNarrexAndCleanUpObservers) and when the pane is
// destroyed; callbacks hold the pane weakly and do nothing once it is gone.
//
// Built once by its flow item and kept for the run: the selection survives
// going forward and coming back. Main thread only.

#include "app/panes/PelwickViewController.h"
#include "app/window/CountryControllerProtocol.h"
#include "flow/neighbours/ProximityZeltEnrollmentManagerProtocol.h"
#include "platform/foundation/Value.h"
#include "platform/notify/NotificationToken.h"
#include "platform/ui/Subscription.h"

#include <memory>

class AutoAdvanceManagerProtocol;
class CloudConfigurationManagerProtocol;
class CountryGreeting;
class CountryManager;
class LanguageCookieHandlerProtocol;
class LegalAndRegulatoryManagerProtocol;
class MultilingualManagerProtocol;
class WiFiManagerProtocol;

namespace platform {
class DelayedCall;
struct Notification;
}  // namespace platform
namespace platform::ui {
class TableView;
class ScrollView;
}  // namespace platform::ui

class CountryController : public PelwickViewController,
                          public CountryControllerProtocol,
                          public ProximityZeltEnrollmentTransitionDelegate {
public:
    static constexpr const char* kIdentifier = "CountryController";
    // Accessibility identifiers of the pane's controls.
    static constexpr const char* kTableIdentifier = "Country Table";
    static constexpr const char* kNoticeIdentifier = "Safety Notice";
    static constexpr const char* kGlobeIdentifier = "Globe";

    explicit CountryController(std::shared_ptr<CountryManager> manager);
    ~CountryController() override;

    void setLegalManager(std::shared_ptr<LegalAndRegulatoryManagerProtocol> legal) { legal_ = std::move(legal); }
    void setAutoAdvanceManager(std::shared_ptr<AutoAdvanceManagerProtocol> autoAdvance) {
        autoAdvance_ = std::move(autoAdvance);
    }
    void setMultilingualManager(std::shared_ptr<MultilingualManagerProtocol> multilingual) {
        multilingual_ = std::move(multilingual);
    }
    void setCloudConfigurationManager(std::shared_ptr<CloudConfigurationManagerProtocol> configuration) {
        cloudConfiguration_ = std::move(configuration);
    }
    void setWiFiManager(std::shared_ptr<WiFiManagerProtocol> wifi) { wifi_ = std::move(wifi); }
    void setLanguageCookieHandler(std::shared_ptr<LanguageCookieHandlerProtocol> cookie) {
        languageCookie_ = std::move(cookie);
    }
    // Makes the pane the manager's transition delegate.
    void setProximityZeltEnrollmentManager(std::shared_ptr<ProximityZeltEnrollmentManagerProtocol> manager);

    // The chosen record, or null.
    platform::Value userSelectedCountry() const;
    // Selects the first row with the code and scrolls it into view; false when none has it.
    bool selectCountryCode(const std::string& code);
    // The rows shown, as the model gave them when the pane became visible.
    const platform::Array& rows() const { return rows_; }
    bool selectionDidChange() const { return selectionDidChange_; }
    bool showsSafetyNotice() const { return static_cast<bool>(safetyAndHandlingView_); }
    bool configuredByCloud() const { return configuredByCloud_; }
    bool observerRemoved() const { return observerRemoved_; }
    const CountryGreeting& greeting() const { return *greeting_; }

    void willBecomeVisible() override;
    void didBecomeVisible() override;
    void forwardPaneWithHandler(NavigationHandler handler) override;
    void toggleNarrexTraining(platform::ui::Responder& sender) override;

    // Called by the flow item whenever the pane is left forward.
    void stopNarrexAndCleanUpObservers();

    void proximityZeltEnrollmentManagerRequestsTransition() override;

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    class Rows;
    friend class Rows;

    void buildTemplate(const std::shared_ptr<platform::ui::View>& content);
    void reloadRows();
    bool isChoosable(long row) const;
    void rowChosenByPerson();
    void updateContinue();
    void startAutoAdvanceAfterDelay(int seconds);
    void selectFirstItem();
    void observeSystem();
    void networkListChanged();
    void didReceiveCloudConfiguration();
    void systemSleeping();
    void systemWaking();
    std::weak_ptr<CountryController> weakSelf();

    std::shared_ptr<CountryManager> manager_;
    std::shared_ptr<LegalAndRegulatoryManagerProtocol> legal_;
    std::shared_ptr<AutoAdvanceManagerProtocol> autoAdvance_;
    std::shared_ptr<MultilingualManagerProtocol> multilingual_;
    std::shared_ptr<CloudConfigurationManagerProtocol> cloudConfiguration_;
    std::shared_ptr<WiFiManagerProtocol> wifi_;
    std::shared_ptr<LanguageCookieHandlerProtocol> languageCookie_;
    std::shared_ptr<ProximityZeltEnrollmentManagerProtocol> proximityZeltEnrollmentManager_;
    std::shared_ptr<CountryGreeting> greeting_;
    std::shared_ptr<Rows> rowSource_;
    std::shared_ptr<platform::ui::TableView> countryTableView_;
    std::shared_ptr<platform::ui::ScrollView> countryTableScrollView_;
    std::shared_ptr<platform::ui::View> safetyAndHandlingView_;
    platform::Array rows_;
    bool selectionDidChange_ = false;
    bool configuredByCloud_ = false;
    bool observerRemoved_ = false;
    platform::NotificationToken sleepObservation_;
    platform::NotificationToken wakeObservation_;
    platform::NotificationToken cloudConfigurationObservation_;
    platform::ui::Subscription networkListObservation_;
    std::shared_ptr<platform::DelayedCall> pendingSelectFirstItem_;
};
