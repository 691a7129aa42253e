#pragma once
// The sheet that explains the cloud account (help topic "cirrant"), with a
// button that replaces the page, for the rest of the sheet's life, with the
// page about its privacy ("cirrantprivacy"). Its delegate hears
// cirrantInfoSheetDidEnd.

#include "cloudaccount/infosheets/CirrantHelpSheetBase.h"

class CirrantInfoSheetController : public CirrantHelpSheetBase {
public:
    static constexpr const char* kInterfaceName = "CirrantInfoSheet";
    static constexpr const char* kTopic = "cirrant";
    static constexpr const char* kPrivacyTopic = "cirrantprivacy";
    static constexpr const char* kPrivacyIdentifier = "CirrantAboutPrivacyButton";

    explicit CirrantInfoSheetController(DidEnd cirrantInfoSheetDidEnd = {});

    void cirrantAboutPrivacyClicked();
    std::shared_ptr<platform::ui::Button> aboutPrivacyButton() const { return aboutPrivacyButton_; }
    std::shared_ptr<platform::onlineservices::HelpWebContentController> privacyWebViewVC() const {
        return privacyWebViewVC_;
    }

protected:
    void addControls(platform::ui::View& content, platform::ui::Button& ok) override;
    void pageRequested(bool) override {}

private:
    std::shared_ptr<platform::ui::Button> aboutPrivacyButton_;
    std::shared_ptr<platform::onlineservices::HelpWebContentController> privacyWebViewVC_;
};
