#pragma once
// What the two account information sheets share: a sheet over the setup
// window whose content view shows a help page of ours, loaded by topic
// through the online-services request factory, with OK (Return) and Escape
// to close it. Without a page for the topic the sheet logs it and shows
// what its subclass shows instead. `didLoad` is NO from the moment a page
// is asked for until the first page has finished loading. When the sheet
// ends, its delegate's did-end callback runs with it. Main thread only.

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

class CirrantHelpSheetBase : public PelwickSheetController,
                             public platform::onlineservices::WebContentControllerDelegate {
public:
    static constexpr const char* kOKIdentifier = "InfoSheetOKButton";
    static constexpr const char* kContentIdentifier = "InfoSheetContent";

    using DidEnd = std::function<void(CirrantHelpSheetBase& sheet)>;

    platform::ui::Property<bool> didLoad{false};
    const std::string& topic() const { return topic_; }
    std::shared_ptr<platform::ui::View> contentView() const { return contentView_; }
    std::shared_ptr<platform::onlineservices::HelpWebContentController> webViewVC() const { return webViewVC_; }

    // The OK action.
    void okClicked() { endSheet(); }
    bool cancelOperation() override;

    // WebContentControllerDelegate: the first page finished loading; a
    // failure is only logged.
    void webContentDidFinishLoading() override;
    void webContentDidFailLoading(const platform::Error& error) override;

protected:
    CirrantHelpSheetBase(std::string interfaceName, std::string topic, DidEnd didEnd);

    std::shared_ptr<platform::ui::Window> loadWindow() override;
    void windowDidLoad() override;
    void sheetDidEnd(platform::ui::Window& sheet, int returnCode, void* contextInfo) override;

    // The sheet's own controls beside the content and OK (under the content).
    virtual void addControls(platform::ui::View& content, platform::ui::Button& ok) = 0;
    // Whether a page of the topic could be asked for.
    virtual void pageRequested(bool requested) = 0;
    // Loads the topic's page into a fresh controller inside the content view;
    // nothing (and the log line) without a request.
    std::shared_ptr<platform::onlineservices::HelpWebContentController> loadTopic(const std::string& topic);

private:
    std::string topic_;
    DidEnd didEnd_;
    std::shared_ptr<platform::ui::View> contentView_;
    std::shared_ptr<platform::onlineservices::HelpWebContentController> webViewVC_;
};
