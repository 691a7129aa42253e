/*
 * Hosts the time-zone settings view inside a titled template. make creates the pane and wraps its
 * view; buildView makes a container with a placeholder, then wakes a TimeZonePVC that puts the
 * settings view in the placeholder's place. The pane and that object are tied together through
 * setInterfaceObjects.
 */
#include "intl/timezone/TimeZoneController.h"

#include "app/panes/PelwickStrings.h"
#include "intl/timezone/TimeZonePVC.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

TimeZoneController::TimeZoneController() : PelwickViewController(kInterfaceName) { setIdentifier(kIdentifier); }

std::shared_ptr<TimeZoneController> TimeZoneController::make(std::shared_ptr<PelwickManager> manager) {
    auto pane = std::make_shared<TimeZoneController>();
    pane->setManager(std::move(manager));
    // The large-content form: the title above the hosted view, no body text.
    auto layout = std::make_shared<platform::ui::OnboardingTemplateView>(PelwickStrings::localized("SELECT_TIME_ZONE_TITLE"));
    layout->extraWideContent.set(true);
    layout->setContentView(pane->sharedView());
    pane->setTemplateView(layout);
    return pane;
}

void TimeZoneController::setInterfaceObjects(std::shared_ptr<TimeZonePVC> pvc) {
    // This strong pointer keeps the object alive; timezonePVC_ is weak and would not hold it once
    // buildView has returned.
    interfaceObject_ = pvc;
    timezonePVC_ = pvc;
}

std::shared_ptr<platform::ui::View> TimeZoneController::buildView(platform::ui::ViewController& owner) {
    auto container = std::make_shared<platform::ui::View>(platform::ui::Rect{0, 0, 640, 360});
    auto placeholder = std::make_shared<platform::ui::View>();
    placeholder->accessibilityIdentifier.set(kPlaceholderIdentifier);
    container->addSubview(placeholder);
    platform::ui::LayoutConstraint::activate(platform::ui::edgesPinned(placeholder, container));
    auto pvc = std::make_shared<TimeZonePVC>();
    pvc->setLayoutView(placeholder);
    if (auto* pane = dynamic_cast<TimeZoneController*>(&owner)) pane->setInterfaceObjects(pvc);
    // Woken last, because by then the placeholder must sit in the container and be set as the
    // layout view to be replaced.
    pvc->awakeFromNib();
    return container;
}

void TimeZoneController::didBecomeVisible() {
    if (auto* window = view().window()) window->makeFirstResponder(nullptr);
}
