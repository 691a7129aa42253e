#pragma once
// The connect-to-server sheet of the source picker: the person types the
// address of a share the scanner did not find; the address is read as a URL
// (completed with the scheme the probe names when none is typed) and handed
// to the scanner as data. Once the share shows up the picker selects it and
// presses Continue by itself.

#include "platform/ui/WindowController.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class TextField;
class Window;
}  // namespace platform::ui

class SelectSourceViewController;
struct ServerAddress;

class ConnectOtherServerSheet : public platform::ui::WindowController {
public:
    // The interface file of the sheet.
    static constexpr const char* kInterfaceName = "ConnectOtherServer";
    static constexpr const char* kAddressField = "Server Address";
    static constexpr const char* kStatusLabel = "Server Address Status";
    static constexpr const char* kConnectButton = "Connect To Server OK";
    static constexpr const char* kCancelButton = "Connect To Server Cancel";

    explicit ConnectOtherServerSheet(std::weak_ptr<SelectSourceViewController> picker)
        : platform::ui::WindowController(kInterfaceName), picker_(std::move(picker)) {}
    // The sheet's builder: its address field, status line, Connect and Cancel.
    static std::shared_ptr<platform::ui::Window> buildWindow(platform::ui::WindowController& owner);

    // Shows the sheet on `window` with an empty address and status.
    void open(platform::ui::Window* window);
    void clickConnectOtherOK();
    void clickConnectOtherCancel();
    void displayConnectOtherShowMessage(const std::string& message);

    std::string connectOtherServer() const;
    void setConnectOtherServer(const std::string& address);
    std::string connectOtherServerStatus() const;
    bool isShown() const { return sheet_ != nullptr; }

protected:
    std::shared_ptr<platform::ui::Window> loadWindow() override { return buildSheet(); }

private:
    std::shared_ptr<platform::ui::Window> buildSheet();
    std::weak_ptr<ConnectOtherServerSheet> weakSelf();
    void connect(const ServerAddress& address);
    void end();

    std::weak_ptr<SelectSourceViewController> picker_;
    platform::ui::Window* baseWindow_ = nullptr;
    std::shared_ptr<platform::ui::Window> sheet_;
    std::shared_ptr<platform::ui::TextField> addressField_;
    std::shared_ptr<platform::ui::TextField> statusLabel_;
    std::string address_;
    std::string status_;
};
