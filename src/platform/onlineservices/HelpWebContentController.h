#pragma once
// The help web content of the account information sheets, drawn with our
// toolkit: a page of our resources shown as HTML in a text view filling the
// container it is made in. The page is ours and inert: no sub-resource is
// fetched, no script runs, links are not followed. The load finishes on a
// later turn of the main queue, as a web view's does. Main thread only.

#include "platform/foundation/Error.h"
#include "platform/onlineservices/OnlineServicesRequest.h"

#include <memory>

namespace platform::ui {
class TextView;
class View;
}  // namespace platform::ui

namespace platform::onlineservices {

class WebContentControllerDelegate {
public:
    virtual ~WebContentControllerDelegate() = default;
    virtual void webContentDidFinishLoading() = 0;
    virtual void webContentDidFailLoading(const Error& error) = 0;
};

class HelpWebContentController : public std::enable_shared_from_this<HelpWebContentController> {
public:
    static constexpr const char* kTextIdentifier = "HelpPageText";

    // Fills `container` with the page's text view.
    HelpWebContentController(ui::View& container, std::weak_ptr<WebContentControllerDelegate> delegate);
    void loadRequest(const HelpRequest& request);
    std::shared_ptr<ui::TextView> textView() const { return textView_; }

private:
    std::shared_ptr<ui::TextView> textView_;
    std::weak_ptr<WebContentControllerDelegate> delegate_;
};

}  // namespace platform::onlineservices
