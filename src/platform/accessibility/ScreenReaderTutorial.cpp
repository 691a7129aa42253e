/*
 * Starts the tutorial by logging, marking it as running and posting a high-priority announcement;
 * the bundle makes a fresh tutorial object at each request.
 */
#include "platform/accessibility/ScreenReaderTutorial.h"

#include "platform/accessibility/AccessibilityAnnouncer.h"
#include "platform/log/Log.h"

namespace platform::accessibility {

// `window` only picks the log text and may be null. A second start logs and announces again, and
// running_ stays true.
void ScreenReaderTutorial::startTutorialInWindow(ui::Window* window) {
    static const log::Logger logger("corvane.accessibility", "tutorial");
    logger.write(log::Level::Default, window ? "Screen-reader tutorial started in the setup window"
                                             : "Screen-reader tutorial started without a window");
    running_ = true;
    AccessibilityAnnouncer::shared().post("Screen-reader tutorial", AnnouncementPriority::High);
}

std::shared_ptr<ScreenReaderTutorial> ScreenReaderTutorialBundle::makePrincipalObject() const {
    return std::make_shared<ScreenReaderTutorial>();
}

}  // namespace platform::accessibility
