#pragma once
// A modal alert: a message, informative text, an icon, a style and buttons.
// The first button added answers 1000 and is the default button (Return),
// the second 1001, and so on. runModal() shows it on a nested run loop and
// returns the answer; beginSheetModal() attaches it to a window and hands
// the answer to a handler. Make alerts with std::make_shared: an alert shown
// as a sheet keeps itself alive until the sheet ends.

#include "platform/ui/Image.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class Button;
class Window;

enum class AlertStyle { Warning = 0, Informational = 1, Critical = 2 };

class Alert : public std::enable_shared_from_this<Alert> {
public:
    Alert();
    ~Alert();

    void setMessageText(std::string text) { messageText_ = std::move(text); }
    const std::string& messageText() const { return messageText_; }
    void setInformativeText(std::string text) { informativeText_ = std::move(text); }
    const std::string& informativeText() const { return informativeText_; }
    void setAlertStyle(AlertStyle style) { style_ = style; }
    AlertStyle alertStyle() const { return style_; }
    void setIcon(Image icon) { icon_ = std::move(icon); }

    Button& addButton(std::string title);
    const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }

    // The panel, made when the alert is first shown (or asked for).
    Window& window();
    std::shared_ptr<Window> sharedWindow();

    long runModal();
    void beginSheetModal(Window& parent, std::function<void(long)> handler);
    bool isShown() const { return shown_; }

private:
    void build();
    Button* initialFocus() const;
    void answer(long response);

    std::string messageText_;
    std::string informativeText_;
    AlertStyle style_ = AlertStyle::Warning;
    Image icon_;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::shared_ptr<Window> window_;
    Window* sheetParent_ = nullptr;
    bool built_ = false;
    bool shown_ = false;
};

}  // namespace platform::ui
