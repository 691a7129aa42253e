/*
 * Shows a local HTML page in a read-only text view pinned to the edges of its container. A load is
 * queued on the main queue, reads the file there and then reports success or failure to the
 * delegate, if it still exists.
 */
#include "platform/onlineservices/HelpWebContentController.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"
#include "platform/ui/controls/TextView.h"

#include <fstream>
#include <sstream>

namespace platform::onlineservices {

HelpWebContentController::HelpWebContentController(ui::View& container,
                                                   std::weak_ptr<WebContentControllerDelegate> delegate)
    : textView_(std::make_shared<ui::TextView>()), delegate_(std::move(delegate)) {
    textView_->editable.set(false);
    textView_->accessibilityIdentifier.set(kTextIdentifier);
    container.addSubview(textView_);
    ui::LayoutConstraint::activate({
        textView_->leadingAnchor().equalTo(container.leadingAnchor()),
        textView_->trailingAnchor().equalTo(container.trailingAnchor()),
        textView_->topAnchor().equalTo(container.topAnchor()),
        textView_->bottomAnchor().equalTo(container.bottomAnchor()),
    });
}

void HelpWebContentController::loadRequest(const HelpRequest& request) {
    // Needs a controller owned by a shared_ptr; otherwise lock() fails below and neither callback
    // is sent.
    std::weak_ptr<HelpWebContentController> weak = weak_from_this();
    // The path is copied because the request may be gone when the block runs.
    DispatchQueue::main()->async([weak, page = request.page] {
        auto self = weak.lock();
        if (!self) return;
        std::ifstream in(page, std::ios::binary);
        std::ostringstream html;
        // Inserting an empty file sets the fail bit on `html`, not on `in`, so an empty page still
        // counts as loaded.
        if (in) html << in.rdbuf();
        auto delegate = self->delegate_.lock();
        if (!in) {
            if (delegate)
                delegate->webContentDidFailLoading(Error(OnlineServicesRequestFactory::kErrorDomain, 2));
            return;
        }
        // The text is set before the callback, so the delegate already finds the page in place.
        self->textView_->setHtml(html.str());
        if (delegate) delegate->webContentDidFinishLoading();
    });
}

}  // namespace platform::onlineservices
