#pragma once
// The sheet that explains location services: our help page of the topic
// "locationservices", with a button that replaces it, for the rest of the
// sheet's life, with the page about its privacy ("locationservicesprivacy").
// The privacy button shows once a page has loaded, unless the privacy page
// is the one shown. OK (Return) and Escape close the sheet; its delegate's
// coreLocationInfoSheetDidEnd then runs.
//
// The help request is made on a background queue; views are touched on the
// main thread only, and a reply that arrives after the sheet is gone does
// nothing. Without a page the sheet logs it and stays empty.

#include "app/panes/PelwickSheetController.h"
#include "platform/onlineservices/HelpWebContentController.h"
#include "platform/ui/Property.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {
class Button;
class View;
}  // namespace platform::ui

class CoreLocationInfoSheetController : public PelwickSheetController,
                                        public platform::onlineservices::WebContentControllerDelegate {
public:
    static constexpr const char* kInterfaceName = "CoreLocationInfoSheet";
    static constexpr const char* kTopic = "locationservices";
    static constexpr const char* kPrivacyTopic = "locationservicesprivacy";
    static constexpr const char* kOKIdentifier = "CoreLocationInfoOKButton";
    static constexpr const char* kPrivacyIdentifier = "CoreLocationAboutPrivacyButton";
    static constexpr const char* kContentIdentifier = "CoreLocationInfoContent";

    using DidEnd = std::function<void(CoreLocationInfoSheetController& sheet)>;

    explicit CoreLocationInfoSheetController(DidEnd coreLocationInfoSheetDidEnd = {});

    // Observable as "didLoad": a page finished loading since the last request.
    platform::ui::Property<bool> didLoad{false};
    bool showingPrivacyInfo() const { return showingPrivacyInfo_; }
    std::shared_ptr<platform::ui::View> contentView() const { return contentView_; }
    std::shared_ptr<platform::ui::Button> aboutPrivacyButton() const { return aboutPrivacyButton_; }
    std::shared_ptr<platform::onlineservices::HelpWebContentController> webViewVC() const { return webViewVC_; }
    std::shared_ptr<platform::onlineservices::HelpWebContentController> privacyWebViewVC() const {
        return privacyWebViewVC_;
    }

    void privacyClicked();
    void OKClicked() { endSheet(); }
    bool cancelOperation() override;

    void webContentDidFinishLoading() override;
    void webContentDidFailLoading(const platform::Error& error) override;

protected:
    std::shared_ptr<platform::ui::Window> loadWindow() override;
    void windowDidLoad() override;
    void sheetDidEnd(platform::ui::Window& sheet, int returnCode, void* contextInfo) override;

private:
    using Slot = std::shared_ptr<platform::onlineservices::HelpWebContentController> CoreLocationInfoSheetController::*;
    // Asks for the topic's page off the main thread and loads it into `slot`.
    void loadTopic(const std::string& topic, Slot slot);

    DidEnd didEnd_;
    bool showingPrivacyInfo_ = false;
    std::shared_ptr<platform::ui::View> contentView_;
    std::shared_ptr<platform::ui::Button> aboutPrivacyButton_;
    std::shared_ptr<platform::onlineservices::HelpWebContentController> webViewVC_;
    std::shared_ptr<platform::onlineservices::HelpWebContentController> privacyWebViewVC_;
};
