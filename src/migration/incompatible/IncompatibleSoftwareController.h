#pragma once
// The pane that lists the software a migration moved aside as incompatible:
// one row per application, its name and why it was moved. Rows cannot be
// chosen; the pane cannot be left backwards (Back is disabled and refused);
// Continue moves on.
//
// Made on the main thread after the flow item found software, so its own
// question to the manager answers from the manager's kept list.

#include "app/panes/PelwickViewController.h"
#include "flow/neighbours/IncompatibleSoftwareManagerProtocol.h"

#include <memory>
#include <vector>

namespace platform::ui {
class TableView;
}

class HXUAProtocol;
class IncompatibleAppsTableViewDelegate;

class IncompatibleSoftwareController : public PelwickViewController {
public:
    static constexpr const char* kIdentifier = "IncompatibleSoftware";
    static constexpr const char* kInterfaceName = "IncompatibleSoftwareController";
    static constexpr const char* kTableIdentifier = "IncompatibleSoftwareTable";

    IncompatibleSoftwareController(const std::shared_ptr<IncompatibleSoftwareManagerProtocol>& manager,
                                   const std::shared_ptr<HXUAProtocol>& useragent);
    ~IncompatibleSoftwareController() override;

    std::shared_ptr<IncompatibleSoftwareManagerProtocol> incompatibleSoftwareManager() const {
        return incompatibleSoftwareManager_.lock();
    }

    void willBecomeVisible() override;
    void forwardPaneWithHandler(NavigationHandler handler) override;
    void backwardPaneWithHandler(NavigationHandler handler) override;

    // The records shown, in order.
    const std::vector<IncompatibleSoftwareRecord>& shownRecords() const { return records_; }

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    std::weak_ptr<IncompatibleSoftwareManagerProtocol> incompatibleSoftwareManager_;
    std::vector<IncompatibleSoftwareRecord> records_;
    std::shared_ptr<IncompatibleAppsTableViewDelegate> tableDelegate_;
    std::shared_ptr<platform::ui::TableView> table_;
};
