#pragma once
// The disk-encryption sheet's table of this computer's candidates: one
// "StandardCell" per user with its name and a password button titled with
// the sheet's passwordButtonLabel; the button sends the row's user to the
// sheet. No row may be selected.

#include "migration/customize/CustomizeTableDelegate.h"
#include "platform/migration/LocalUser.h"

#include <functional>
#include <string>

class FDETableDelegate : public CustomizeTableDelegate<std::shared_ptr<platform::migration::LocalUser>> {
public:
    using Row = std::shared_ptr<platform::migration::LocalUser>;
    using PasswordButton = std::function<void(const Row&)>;

    // `pressed`: the sheet's pressedPasswordButton, which the delegate does
    // not keep alive.
    FDETableDelegate(std::string passwordButtonLabel, PasswordButton pressed);

    const std::string& passwordButtonLabel() const { return passwordButtonLabel_; }

    std::string viewIdenfierForTableView(platform::ui::TableView&, long) override { return "StandardCell"; }
    std::shared_ptr<platform::ui::View> makeNewCellViewWithIdentifier(const std::string& identifier,
                                                                      platform::ui::TableView& table,
                                                                      const Row& row) override;
    void pressedPasswordButton(const Row& sender);

private:
    std::string passwordButtonLabel_;
    PasswordButton pressed_;
};
