#pragma once
// The Connection Details sheet of the transfer: the links between this
// computer and the source (the active one first, marked, then the others),
// each with its interface names, a status dot and its sampled speed, and one
// recommendation line. Rows cannot be selected. Done (Return or Escape)
// closes it; the transfer's end closes it too.
//
// Made with std::make_shared; main thread only (other threads are a
// programming error and stop with an assertion).

#include "app/panes/PelwickSheetController.h"
#include "migration/progress/ConnectionDisplayable.h"
#include "platform/ui/controls/TableView.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::ui {
class Button;
class StackView;
class TextField;
}  // namespace platform::ui

class ProgressConnectionsSheetViewController : public PelwickSheetController,
                                               public platform::ui::TableDataSource,
                                               public platform::ui::TableDelegate {
public:
    using Rows = std::vector<std::shared_ptr<ConnectionDisplayable>>;

    static constexpr const char* kInterfaceName = "ProgressConnectionsSheetViewController";
    static constexpr const char* kTable = "ConnectionDetailsTable";
    static constexpr const char* kDoneButton = "ConnectionDetailsDone";
    static constexpr const char* kRecommendation = "ConnectionDetailsRecommendation";
    // The identifiers of a row's parts, followed by the row number.
    static constexpr const char* kRowTitle = "ConnectionTitle";
    static constexpr const char* kRowSubtitle = "ConnectionSubtitle";
    static constexpr const char* kRowIcon = "ConnectionIcon";
    static constexpr const char* kRowFastest = "ConnectionFastest";
    static constexpr double kTitleWithSubtitleCenterYConstant = -8.0;
    static constexpr double kTitleOnlyCenterYConstant = 0.0;

    explicit ProgressConnectionsSheetViewController(Rows rows);

    std::string recommendation() const;
    void setRecommendation(std::string text);
    const Rows& dataStore() const { return dataStore_; }

    // New rows; an empty list keeps the rows shown (logged as an error).
    void updateConnectionDisplayModels(Rows rows);
    // Done: `byPerson` when the Done button (or Escape) closed it.
    void donePressed(bool byPerson);
    // Closes the sheet when it is on screen (the transfer's end).
    void closeSheetIfIsVisible();
    bool isVisible() const;

    // The title of a row: "\"source\" remote → local".
    static std::string titleForRemoteInterfaceName(const std::string& remote, const std::string& local,
                                                   const std::string& remoteName);

    long numberOfRows(platform::ui::TableView& table) override;
    std::shared_ptr<platform::ui::View> viewFor(platform::ui::TableView& table, const platform::ui::TableColumn* column,
                                                long row) override;
    bool shouldSelectRow(platform::ui::TableView& table, long row) override;

    static std::shared_ptr<platform::ui::Window> buildWindow(platform::ui::WindowController& owner);

protected:
    std::shared_ptr<platform::ui::Window> loadWindow() override;

private:
    std::shared_ptr<platform::ui::Window> buildSheet();
    void logRows(const char* heading) const;

    Rows dataStore_;
    mutable std::mutex recommendationMutex_;
    std::string recommendation_;
    std::shared_ptr<platform::ui::TableView> tableView_;
    std::shared_ptr<platform::ui::Button> doneButton_;
    std::shared_ptr<platform::ui::TextField> recommendationLabel_;
};
