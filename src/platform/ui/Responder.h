#pragma once
// The base of everything that can take part in key handling: views, windows
// and view controllers. A key event goes to the window's first responder and,
// while unhandled, along the chain of next responders.

#include "platform/ui/Event.h"

#include <memory>

namespace platform::ui {

class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder() = default;

    // The responder set with setNextResponder() while it lives, else the
    // natural one (a view's superview, the last view's window).
    Responder* nextResponder() const;
    // Not owned: the chain holds a weak reference.
    void setNextResponder(const std::shared_ptr<Responder>& next);

    virtual bool acceptsFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return true; }
    virtual bool resignFirstResponder() { return true; }
    // Answer true when the event was handled; false passes it on.
    virtual bool keyDown(const Event&) { return false; }
    // Escape that nobody handled as a key.
    virtual bool cancelOperation() { return false; }

protected:
    virtual Responder* naturalNextResponder() const { return nullptr; }

private:
    std::weak_ptr<Responder> next_;
    bool hasExplicitNext_ = false;
};

}  // namespace platform::ui
