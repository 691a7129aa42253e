/*
 * Builds the manual wired pane and keeps its fields, its method index and the networking manager's
 * wired settings in step. Typing flows from the fields to the manager through fieldEdited();
 * pre-filled or normalized values flow back through fieldsFromManager(). reflectState() derives
 * row visibility and error marks from the method index and the three invalid flags, so code that
 * changes those calls it afterwards. The first showing fills the pane from the present
 * configuration, and validateInput() does the final read, split and check before the settings are
 * applied.
 */
#include "network/connection/EthernetManualSetupController.h"

#include "app/panes/PelwickStrings.h"
#include "network/NetworkingManagerInterface.h"
#include "network/connection/MultilineEntryField.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/PopUpButton.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

#include <string_view>

namespace network {

using platform::ui::StackView;
using platform::ui::TextField;

EthernetManualSetupController::EthernetManualSetupController(std::shared_ptr<NetworkingManagerInterface> manager)
    : NetworkingPelwickViewController(kInterfaceName, std::move(manager)) {
    setIdentifier(kIdentifier);
    // The method the machine is configured with (this opens the store on first use).
    lastMethodIndex_ = ethernetConfigMethodIndexForStoreMethod(networkManager().defaultIP4ConfigurationMethod());
    // The menu moves methodIndex_ from here on, while lastMethodIndex_ keeps the method found at
    // construction.
    methodIndex_ = lastMethodIndex_;
}

std::shared_ptr<EthernetManualSetupController> EthernetManualSetupController::make(
    std::shared_ptr<NetworkingManagerInterface> manager) {
    // The pane must be owned by a shared_ptr before its view loads, because viewDidLoad() and
    // makeRow() call shared_from_this().
    auto pane = std::make_shared<EthernetManualSetupController>(std::move(manager));
    auto layout = std::make_shared<platform::ui::OnboardingTemplateView>(
        PelwickStrings::localized("ETHERNET_MANUAL_SETUP_TITLE"),
        PelwickStrings::localized("ETHERNET_MANUAL_SETUP_HEADER"));
    layout->contentLayoutStyle.set(1);
    layout->extraWideContent.set(true);
    layout->setContentView(pane->sharedView());
    pane->setTemplateView(layout);
    return pane;
}

void EthernetManualSetupController::viewDidLoad() {
    // The pane owns the menu and the menu owns its action, so a strong capture would keep both
    // alive forever.
    std::weak_ptr<EthernetManualSetupController> weak =
        std::static_pointer_cast<EthernetManualSetupController>(shared_from_this());
    std::vector<std::string> titles;
    // The titles follow kConfigurationMethods, so the menu's selected index can be used directly
    // as the method index.
    for (const char* name : kConfigurationMethods) titles.push_back(name);
    methodMenu_ = std::make_shared<platform::ui::PopUpButton>(titles);
    methodMenu_->accessibilityIdentifier.set(kMethodMenu);
    methodMenu_->accessibilityLabel.set(PelwickStrings::localized("ETHERNET_MANUAL_SETUP_METHOD_LABEL"));
    methodMenu_->setAction([weak](platform::ui::Control& sender) {
        if (auto self = weak.lock())
            self->setEthernetConfigMethodIndex(static_cast<platform::ui::PopUpButton&>(sender).selectedIndex());
    });

    // The three addresses that get validated have an invalid mark; the other rows pass nullptr and
    // have none.
    ipAddress_ = makeRow("ETHERNET_MANUAL_SETUP_IP_ADDRESS_LABEL", kIPAddressField, kIPAddressInvalidMark, false);
    subnetMask_ = makeRow("ETHERNET_MANUAL_SETUP_SUBNET_MASK_LABEL", kSubnetMaskField, kSubnetMaskInvalidMark, false);
    router_ = makeRow("ETHERNET_MANUAL_SETUP_ROUTER_LABEL", kRouterField, kRouterInvalidMark, false);
    dns_ = makeRow("ETHERNET_MANUAL_SETUP_DNS_LABEL", kDNSField, nullptr, true);
    searchDomains_ = makeRow("ETHERNET_MANUAL_SETUP_SEARCH_DOMAINS_LABEL", kSearchDomainsField, nullptr, true);
    dhcpClientID_ = makeRow("ETHERNET_MANUAL_SETUP_DHCP_CLIENT_ID_LABEL", kDHCPClientIDField, nullptr, false);

    auto stack = std::make_shared<StackView>(platform::ui::Orientation::Vertical);
    stack->alignment.set(platform::ui::StackAlignment::Leading);
    stack->spacing.set(platform::ui::Font::system().size * 0.6);
    stack->addArrangedSubview(methodMenu_);
    for (const Row* row : {&ipAddress_, &subnetMask_, &router_, &dns_, &searchDomains_, &dhcpClientID_})
        stack->addArrangedSubview(row->view);
    view().addSubview(stack);
    using platform::ui::LayoutConstraint;
    LayoutConstraint::activate({
        view().topAnchor().equalTo(stack->topAnchor()),
        view().bottomAnchor().equalTo(stack->bottomAnchor()),
        stack->leadingAnchor().equalTo(view().leadingAnchor()),
    });
    // This needs the menu, all six rows and the three marks, so it comes after they are built.
    reflectState();
}

EthernetManualSetupController::Row EthernetManualSetupController::makeRow(const char* labelKey, const char* identifier,
                                                                          const char* invalidIdentifier,
                                                                          bool multiline) {
    std::weak_ptr<EthernetManualSetupController> weak =
        std::static_pointer_cast<EthernetManualSetupController>(shared_from_this());
    const std::string title = PelwickStrings::localized(labelKey);
    Row row;
    auto label = TextField::label(title);
    row.field = multiline ? std::make_shared<MultilineEntryField>() : std::make_shared<TextField>();
    row.field->accessibilityIdentifier.set(identifier);
    row.field->accessibilityLabel.set(title);
    row.edits = row.field->textDidChange.connect([weak] {
        if (auto self = weak.lock()) self->fieldEdited();
    });
    label->widthAnchor().equalTo(140)->setActive(true);
    row.field->widthAnchor().equalTo(260)->setActive(true);
    auto line = std::make_shared<StackView>(platform::ui::Orientation::Horizontal);
    line->spacing.set(8);
    line->addArrangedSubview(label);
    line->addArrangedSubview(row.field);
    if (invalidIdentifier) {
        // Comparing through string_view compares the characters; two const char pointers would
        // compare addresses only.
        const bool mask = std::string_view(identifier) == kSubnetMaskField;
        row.invalidMark = TextField::label(PelwickStrings::localized(
            mask ? "ETHERNET_MANUAL_SETUP_INVALID_SUBNET_MASK" : "ETHERNET_MANUAL_SETUP_INVALID_ADDRESS"));
        row.invalidMark->accessibilityIdentifier.set(invalidIdentifier);
        row.invalidMark->textColor.set(platform::ui::Color::srgb(0.8, 0.1, 0.1));
        // Marks start hidden and appear only when reflectState() finds the matching flag set by
        // validateInput().
        row.invalidMark->hidden.set(true);
        line->addArrangedSubview(row.invalidMark);
    }
    row.view = line;
    return row;
}

// Called for a menu choice, but also usable before the view has loaded. In that case the index and
// the manager are updated, and viewDidLoad() shows the result later.
void EthernetManualSetupController::setEthernetConfigMethodIndex(std::int64_t index) {
    methodIndex_ = index;
    setManagerConfigMethod();
    if (isViewLoaded()) reflectState();
}

// Stores the method's name in the manager, leaving the other settings as they are; an index
// outside the menu stores nothing. The invalid flags are cleared either way, since they were found
// under the previous choice. The views are not refreshed here, so callers follow up with
// reflectState().
void EthernetManualSetupController::setManagerConfigMethod() {
    if (auto name = ethernetMethodName(methodIndex_.load())) {
        auto settings = networkManager().wiredSettings();
        settings.configurationMethod = *name;
        networkManager().setWiredSettings(std::move(settings));
    }
    ipAddressInvalid_ = subnetInvalid_ = routerInvalid_ = false;
}

void EthernetManualSetupController::willBecomeVisible() {
    // Loads the view first, because prePopulate() and fieldsFromManager() write into fields that
    // viewDidLoad() creates.
    view();
    // Pre-filling happens once, so coming back to the pane keeps what the person typed.
    if (initializedFromDefaults_) return;
    initializedFromDefaults_ = true;
    prePopulate();
    setManagerConfigMethod();
    // Runs after the defaults have reached the manager, since it copies the manager's values into
    // the fields.
    fieldsFromManager();
    reflectState();
}

void EthernetManualSetupController::prePopulate() {
    auto& manager = networkManager();
    manager.setSecondsToWaitForInternetReachability(15);
    const NetworkDefaults& defaults = manager.defaults();
    auto settings = manager.wiredSettings();
    // Under DHCP (index 2) the address row is hidden, so the present address is not taken over as
    // if it had been entered. A default that is missing leaves the existing setting alone.
    if (methodIndex_.load() != 2 && defaults.ipAddress) settings.ipAddress = defaults.ipAddress;
    if (defaults.subnetMask) settings.subnetMask = defaults.subnetMask;
    if (defaults.router) settings.router = defaults.router;
    manager.setWiredSettings(settings);
    // The lists go into their fields only, not into the settings saved above. fieldEdited() reads
    // them from there, at the latest when validateInput() calls it.
    if (defaults.dns && !defaults.dns->empty()) dns_.field->stringValue.set(linesOfEntries(*defaults.dns));
    if (defaults.searchDomains && !defaults.searchDomains->empty())
        searchDomains_.field->stringValue.set(linesOfEntries(*defaults.searchDomains));
}

// The fields that mirror single values of the manager's settings.
void EthernetManualSetupController::fieldsFromManager() {
    const auto settings = networkManager().wiredSettings();
    ipAddress_.field->stringValue.set(settings.ipAddress.value_or(""));
    subnetMask_.field->stringValue.set(settings.subnetMask.value_or(""));
    router_.field->stringValue.set(settings.router.value_or(""));
    dhcpClientID_.field->stringValue.set(settings.dhcpClientID.value_or(""));
}

// Rereads every field, hidden rows included, so values survive a change of method. An empty
// single-line field becomes an unset value, while the two lists are always set and may be empty.
// Starting from the manager's current settings preserves the chosen method.
void EthernetManualSetupController::fieldEdited() {
    auto settings = networkManager().wiredSettings();
    const auto valueOf = [](const Row& row) -> std::optional<std::string> {
        auto text = row.field->stringValue();
        return text.empty() ? std::nullopt : std::optional(text);
    };
    settings.ipAddress = valueOf(ipAddress_);
    settings.subnetMask = valueOf(subnetMask_);
    settings.router = valueOf(router_);
    settings.dhcpClientID = valueOf(dhcpClientID_);
    settings.dns = entriesOfLines(dns_.field->stringValue());
    settings.searchDomains = entriesOfLines(searchDomains_.field->stringValue());
    networkManager().setWiredSettings(std::move(settings));
}

// Requires a loaded view, as it dereferences the menu, the rows and the marks.
void EthernetManualSetupController::reflectState() {
    const auto index = methodIndex_.load();
    methodMenu_->selectedIndex.set(static_cast<long>(index));
    const auto hide = EthernetRows::forMethodIndex(index);
    ipAddress_.view->hidden.set(hide.hideIPAddress);
    subnetMask_.view->hidden.set(hide.hideSubnetMask);
    router_.view->hidden.set(hide.hideRouterAddress);
    dns_.view->hidden.set(hide.hideDNS);
    searchDomains_.view->hidden.set(hide.hideSearchDomain);
    dhcpClientID_.view->hidden.set(hide.hideDHCPClientID);
    ipAddress_.invalidMark->hidden.set(!ipAddressInvalid_);
    subnetMask_.invalidMark->hidden.set(!subnetInvalid_);
    router_.invalidMark->hidden.set(!routerInvalid_);
}

bool EthernetManualSetupController::validateInput() {
    auto* window = view().window();
    // Ends editing before the fields are read, so that text still being edited is included.
    if (window) window->makeFirstResponder(nullptr);
    fieldEdited();
    auto settings = networkManager().wiredSettings();
    handleSubnetMaskExtension(settings, methodIndex_.load());
    networkManager().setWiredSettings(settings);
    fieldsFromManager();
    const auto result = validateEthernetInput(settings);
    ipAddressInvalid_ = result.ipAddressInvalid;
    subnetInvalid_ = result.subnetInvalid;
    routerInvalid_ = result.routerInvalid;
    reflectState();
    const Row* focus = result.focus == EthernetField::IPAddress    ? &ipAddress_
                       : result.focus == EthernetField::SubnetMask ? &subnetMask_
                       : result.focus == EthernetField::Router     ? &router_
                                                                   : nullptr;
    // Drops any field left over from an earlier check. The new one is remembered only if the
    // window refuses the focus now, as it may while the controls are disabled.
    pendingFocus_ = nullptr;
    if (focus && window && !window->makeFirstResponder(focus->field.get())) pendingFocus_ = focus->field.get();
    return result.valid;
}

void EthernetManualSetupController::setControlsEnabled(bool enabled) {
    // The base class enables the controls first; a field that is still disabled could refuse the
    // focus again.
    NetworkingPelwickViewController::setControlsEnabled(enabled);
    if (!enabled) return;
    std::weak_ptr<EthernetManualSetupController> weak =
        std::static_pointer_cast<EthernetManualSetupController>(shared_from_this());
    const auto focusPending = [weak] {
        auto self = weak.lock();
        // The pending pointer is not owning; locking the pane keeps its rows, and so the field,
        // alive during the call.
        if (!self || !self->pendingFocus_ || !self->isViewLoaded()) return;
        if (auto* window = self->view().window()) window->makeFirstResponder(self->pendingFocus_);
        self->pendingFocus_ = nullptr;
    };
    // pendingFocus_ belongs to the main thread, so a call from another thread queues the work
    // instead of touching it directly.
    if (platform::RunLoop::isMainThread()) focusPending();
    else platform::DispatchQueue::main()->async(focusPending);
}

}  // namespace network
