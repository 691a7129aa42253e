/*
 * An explicit next responder that has died falls back to the natural one, and setting null clears
 * the override.
 */
#include "platform/ui/Responder.h"

namespace platform::ui {

Responder* Responder::nextResponder() const {
    if (hasExplicitNext_) {
        if (auto n = next_.lock()) return n.get();
    }
    return naturalNextResponder();
}

void Responder::setNextResponder(const std::shared_ptr<Responder>& next) {
    next_ = next;
    hasExplicitNext_ = static_cast<bool>(next);
}

}  // namespace platform::ui
