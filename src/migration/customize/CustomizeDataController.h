#pragma once
// The migration hub's pane 4 ("MigrationCustomize"): a thin pane around the
// customization page. It makes the page for the source the hub paired
// with, installs the page's view, hands it the hub's values, turns the hub's
// button presses and lost-disk notices into calls on the page, and reports
// back the page's readiness (the hub moves on once), its Continue
// availability (the hub's right button), its connection loss (the
// framework's crash, pane 4) and the person's cancel.
//
// Made by the hub through the pane registry, once per visit forward; the
// hub calls it on the main thread. The readiness may be reported on any
// thread; the Continue availability is moved to the main queue.

#include "flow/neighbours/MigrationPanes.h"
#include "migration/customize/MigrationCustomizeViewController.h"
#include "platform/ui/Subscription.h"

#include <atomic>
#include <memory>

class CustomizeDataController final : public MigrationPaneController,
                                      public std::enable_shared_from_this<CustomizeDataController> {
    struct Token {};

public:
    // The registry's factory of pane 4.
    static MigrationPaneRegistry::Factory factory(MigrationCustomizeServices services = {});
    static std::shared_ptr<CustomizeDataController> initWithParentController(const MigrationPaneCreation& creation,
                                                                             MigrationCustomizeServices services = {});
    CustomizeDataController(Token, std::shared_ptr<MigrationPaneParent> parent);
    ~CustomizeDataController() override;

    MigrationPaneID paneID() const override { return MigrationPaneCustomize; }
    bool implements(MigrationPaneOperation operation) const override;
    std::shared_ptr<platform::ui::View> view() override;

    void exitingThisPane() override;
    bool pressedLeftButton() override;
    bool canProceed() override;
    bool isCollectingPasswords() override;
    void submitRequest() override;
    void displayAlertForLosingSourceDisk(bool lost) override;

    void setupForSystem(platform::Value system);
    void viewWillAppear();
    void viewDidAppear();
    void startObserving();
    void stopObserving();
    bool startedObserving() const { return startedObserving_; }
    bool isCustomizationReady() const { return isCustomizationReady_; }
    std::string description() const { return "CustomizeData"; }
    const std::shared_ptr<MigrationCustomizeViewController>& customizeViewController() const { return page_; }

private:
    void startObservingForIsCustomizationReady();
    void stopObservingForIsCustomizationReady();
    void interfaceLoaded();

    std::shared_ptr<MigrationPaneParent> parent_;
    std::shared_ptr<MigrationCustomizeViewController> page_;
    std::shared_ptr<platform::ui::View> view_;
    std::atomic<bool> isCustomizationReady_{false};
    bool startedObserving_ = false;
    bool shown_ = false;
    platform::ui::Subscription readyWatch_;
    platform::ui::Subscription acceptWatch_;
};
