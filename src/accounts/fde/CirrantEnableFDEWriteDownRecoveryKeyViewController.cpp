/*
 * Shows the personal recovery key for writing down, and goes on only once a key exists and the
 * credentials are dealt with. The constructor fixes the repair flag and the template texts;
 * loadView makes the three labels that setTexts and showKey write to without a null check, so the
 * view must exist before the pane appears. Each appearance sets the texts and asks the
 * cloud-account state for the key again. generatedCode_ links the steps: showKey fills or empties
 * it, and the forward step reads it to choose between the alert, an immediate yes and asking for
 * credentials.
 */
#include "accounts/fde/CirrantEnableFDEWriteDownRecoveryKeyViewController.h"

#include "accounts/fde/DiskEncryptionStrings.h"
#include "accounts/fde/FDECredentialCollector.h"
#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickErrorAlertDictionary.h"
#include "app/window/PelwickWindowController.h"
#include "flow/eligibility/HXDiskEncryptionOfferStamps.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/state/SetupStateManager.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/Layer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

namespace {

namespace ui = platform::ui;
constexpr const char* kName = "CirrantEnableFDEWriteDownRecoveryKeyViewController";

}  // namespace

CirrantEnableFDEWriteDownRecoveryKeyViewController::CirrantEnableFDEWriteDownRecoveryKeyViewController(
    std::shared_ptr<SetupStateManager> setupState, std::shared_ptr<CirrantManagerProtocol> cirrantManager,
    HXDiskEncryptionOfferServices services)
    : cirrantManager_(std::move(cirrantManager)), services_(std::move(services)) {
    setIdentifier(kIdentifier);
    setLogicalSection(kLogicalSection);
    // The agent is fetched and the repair question asked while setupState is still held here,
    // because setSetupStateManager below moves the pointer away. The answer is taken once, so the
    // pane stays in the same flow on every appearance.
    auto useragent = setupState ? setupState->hxuseragent() : nullptr;
    isRecoveryRepairFlow_ = HXNeedsRecoveryKeyRepair(useragent, services_);
    setSetupStateManager(std::move(setupState));
    auto templateView = std::make_shared<ui::OnboardingTemplateView>(
        DiskEncryptionStrings::localized(byDefault() ? "FDE_RECOVERY_KEYS_WRITEDOWN" : "CIRRANT_ENABLE_FDE_UPSELL"),
        DiskEncryptionStrings::localized(byDefault() ? "FDE_RECOVERY_KEYS_WRITEDOWN_HEADER_FOR_DRAVIK_BY_DEFAULT"
                                                     : "CIRRANT_ENABLE_FDE_UPSELL_HEADER"));
    templateView->setIconSymbol(byDefault() ? "doc.text.pencil" : "lock.laptopcomputer");
    templateView->contentLayoutStyle.set(1);
    templateView->setContentView(sharedView());
    setTemplateView(templateView);
}

// alive_ is shared with the credential collection, so a collection still under way can see through
// it that the pane is gone.
CirrantEnableFDEWriteDownRecoveryKeyViewController::~CirrantEnableFDEWriteDownRecoveryKeyViewController() {
    *alive_ = false;
}

// Empty groups are kept, so there is one group more than the key has hyphens: "AB-CD" gives "AB"
// and "CD", "AB-" gives "AB" and "", and an empty key gives one empty group. On the last pass find
// returns npos, and substr then takes the whole rest.
std::vector<std::string> CirrantEnableFDEWriteDownRecoveryKeyViewController::recoveryKeyGroups(std::string_view key) {
    std::vector<std::string> groups;
    while (true) {
        const auto hyphen = key.find('-');
        groups.emplace_back(key.substr(0, hyphen));
        if (hyphen == std::string_view::npos) break;
        key.remove_prefix(hyphen + 1);
    }
    return groups;
}

std::shared_ptr<ui::View> CirrantEnableFDEWriteDownRecoveryKeyViewController::loadView() {
    auto root = std::make_shared<ui::View>();
    auto column = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    column->alignment.set(ui::StackAlignment::Fill);
    column->spacing.set(byDefault() ? 30 : 25);
    subheader_ = ui::TextField::wrappingLabel(DiskEncryptionStrings::localized("FDE_RECOVERY_KEYS_WRITEDOWN_SUBHEADER"));
    subheader_->accessibilityIdentifier.set(kSubheader);
    subheader_->hidden.set(byDefault());
    column->addArrangedSubview(subheader_);
    keyField_ = ui::TextField::label("");
    keyField_->selectable.set(true);
    keyField_->alignment.set(ui::TextAlignment::Center);
    keyField_->font.set(ui::Font::bold(18));
    keyField_->accessibilityIdentifier.set(kKeyField);
    keyField_->accessibilityLabel.set("Recovery key");
    column->addArrangedSubview(keyField_);
    // Must come after keyField_ is made, since it dereferences the field; it also replaces the
    // bold font set above.
    if (byDefault()) setupRecoveryCodeTextField();
    explanation_ =
        ui::TextField::wrappingLabel(DiskEncryptionStrings::localized("FDE_RECOVERY_KEYS_WRITEDOWN_EXPLANATION"));
    explanation_->accessibilityIdentifier.set(kExplanation);
    column->addArrangedSubview(explanation_);
    root->addSubview(column);
    ui::LayoutConstraint::activate(ui::edgesPinned(column, root, {0, 0, 0, 0}));
    return root;
}

void CirrantEnableFDEWriteDownRecoveryKeyViewController::setupRecoveryCodeTextField() {
    // A framed box: the key centred in the headline font, a thin border in
    // the faintest label colour, rounded by a quarter of the box's height.
    keyField_->font.set(ui::Font::headline());
    keyField_->alignment.set(ui::TextAlignment::Center);
    ui::LayoutConstraint::activate({keyField_->heightAnchor().equalTo(kKeyFieldHeight)});
    auto& layer = keyField_->layer();
    layer.masksToBounds.set(false);
    layer.borderWidth.set(kKeyBorderWidth);
    layer.borderColor.set(ui::Color::system(ui::SystemColor::QuinaryLabel));
    // A quarter of the fixed height of 50 gives a radius of 12.5; both follow kKeyFieldHeight.
    layer.cornerRadius.set(kKeyFieldHeight / 4);
}

ui::StyledText CirrantEnableFDEWriteDownRecoveryKeyViewController::formattedRecoveryKey(std::string_view key) {
    ui::TextAttributes group;
    group.kern = kKeyKern;
    // Copied after the kern is set, so hyphens are spaced like the groups and differ only in
    // colour.
    ui::TextAttributes hyphen = group;
    hyphen.color = ui::Color::grey(0.75, 1.0);
    ui::StyledText shown;
    const auto groups = recoveryKeyGroups(key);
    for (std::size_t i = 0; i < groups.size(); ++i) {
        shown.append(groups[i], group);
        // No hyphen follows the last group: "AB-CD" becomes the three runs "AB", "-" and "CD".
        if (i + 1 < groups.size()) shown.append("-", hyphen);
    }
    return shown;
}

// Only the repair and forced cases replace texts, and repair wins when both hold; otherwise the
// texts from the constructor and loadView stay.
void CirrantEnableFDEWriteDownRecoveryKeyViewController::setTexts() {
    auto templateView = this->templateView();
    const bool forced = HXNeighbourDefaults::shouldForceFDEForZelt(services_.cloudConfiguration.get());
    if (isRecoveryRepairFlow_) {
        subheader_->stringValue.set("");
        templateView->bodyText.set(DiskEncryptionStrings::localized(
            byDefault() ? "FDE_RECOVERY_KEYS_WRITEDOWN_HEADER_FOR_DRAVIK_BY_DEFAULT"
                        : "FDE_REPAIR_RECOVERY_KEYS_WRITEDOWN_HEADER"));
        explanation_->stringValue.set(DiskEncryptionStrings::localized("FDE_REPAIR_RECOVERY_KEYS_WRITEDOWN_SUBHEADER"));
    } else if (forced) {
        subheader_->stringValue.set("");
        templateView->bodyText.set(DiskEncryptionStrings::localized("ENABLE_FDE_FORCED_ZELT_BODY"));
        explanation_->stringValue.set(DiskEncryptionStrings::localized("ENABLE_FDE_FORCED_ZELT_WRITEDOWN"));
    }
    // Has to be last, because it overrides the explanation chosen above: in the by-default design
    // that text depends on neither repair nor enrollment.
    if (byDefault()) explanation_->stringValue.set(DiskEncryptionStrings::localized("FDE_RECOVERY_KEYS_WRITEDOWN_BODY"));
}

// Asks again instead of reusing generatedCode_, so a failure on a later appearance also clears a
// key shown earlier. A null cloud-account state is handled like a failed generation.
void CirrantEnableFDEWriteDownRecoveryKeyViewController::showKey() {
    generatedCode_ = cirrantManager_ ? cirrantManager_->createFDERecoveryKeyIfNeeded() : std::nullopt;
    if (!generatedCode_) {
        HXLOG_AT(kName, "Error: failed to generate new recovery key!");
        keyField_->stringValue.set("");
        return;
    }
    if (byDefault()) {
        keyField_->attributedStringValue.set(formattedRecoveryKey(generatedCode_->reveal()));
        return;
    }
    std::string shown;
    for (const auto& group : recoveryKeyGroups(generatedCode_->reveal())) {
        if (!shown.empty()) shown += "-";
        shown += group;
    }
    keyField_->stringValue.set(shown);
    platform::secureWipe(shown.data(), shown.size());
}

void CirrantEnableFDEWriteDownRecoveryKeyViewController::willBecomeVisible() {
    setTexts();
    showKey();
}

void CirrantEnableFDEWriteDownRecoveryKeyViewController::didBecomeVisible() {
    // Takes the keyboard focus from the controls, so the selectable key field does not start out
    // focused.
    if (auto window = windowController(); window && window->window()) window->window()->makeFirstResponder(nullptr);
}

void CirrantEnableFDEWriteDownRecoveryKeyViewController::forwardPaneWithHandler(NavigationHandler handler) {
    // Stamped before the key is checked, so a repair visit is recorded even when no key can be
    // made and the pane stays.
    if (isRecoveryRepairFlow_) HXStampLastSeenFDERecoveryFlow();
    if (!generatedCode_) showKey();
    if (!generatedCode_) {
        // Continue tries again each time.
        showMissingRecoveryKeyAlert(*this);
        return handler(*this, false);
    }
    if (cirrantManager_ && cirrantManager_->hasFDEUserCredentials()) return handler(*this, true);
    // From here the collection owns the handler and gives the answer; the paths above call it
    // themselves, so each path uses it once.
    collectFDECredentialsForPane(*this, alive_, cirrantManager_, std::move(handler));
}
