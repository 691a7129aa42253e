/*
 * Builds a list of legal documents from online data or from files in the resource folder, and
 * shows each as a title and a text view in a column. A reload goes to a global queue, where
 * createLicenseObjects picks a source per type, then returns to the main queue, which swaps
 * licenses_, redraws, emits licensesChanged and calls the completion. mutex_ guards what the
 * setters write and the background build reads: country, managers, folder and battery test.
 * licenses_, subscriptions_ and the views have no lock and belong to the main thread.
 */
#include "legal/license/LicenseContentViewController.h"

#include "app/panes/HXLogManager.h"
#include "flow/engine/HXFlowDebugSwitches.h"
#include "flow/neighbours/SoftwareUpdateManagerProtocol.h"
#include "flow/state/HXMarkerFiles.h"
#include "legal/license/HardwareWarrantySave.h"
#include "legal/license/LegalStrings.h"
#include "legal/license/LicenseTextConversion.h"
#include "legal/license/WarrantyLocator.h"
#include "platform/build/BuildInfo.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/StringTable.h"
#include "platform/fs/FileIO.h"
#include "platform/prefs/Preferences.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/ScrollView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/controls/TextView.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace {

// The documents that can be built without online data, keyed by type. The title and summary fields
// are keys for LegalStrings, not texts, and an empty filename means the path is chosen at load
// time.
const std::vector<LicenseDocumentInfo>& offlineRecords() {
    static const std::vector<LicenseDocumentInfo> records{
        {"Kivora", "KivoraSoftwareLicense", "text/html", "KIVORA_LICENSE_NAME", "KIVORA_LICENSE_SUMMARY"},
        {"Privacy", "PrivacyPolicy", "text/html", "PRIVACYPOLICY_TITLE", "PRIVACYPOLICY_SUMMARY"},
        {"Hardware", "", "text/html", "LICENSE_WARRANTY_TITLE", "LICENSE_WARRANTY_SUMMARY"},
    };
    return records;
}

// Gives null both when the key is missing and when its value is not a string, so callers need one
// test. The result points into `dictionary` and must not be kept longer than it.
const std::string* stringAt(const platform::Value& dictionary, std::string_view key) {
    const platform::Value* value = dictionary.find(key);
    return value ? value->stringValue() : nullptr;
}

// The licence text of an update product, when it carries one.
std::optional<platform::ui::StyledText> productLicenceText(const std::optional<platform::Value>& product) {
    if (!product) return std::nullopt;
    const std::string* text = stringAt(*product, "licenseAgreementText");
    // An empty text counts as no text, so the caller keeps the licence it already has instead of
    // showing a blank one.
    if (!text || text->empty()) return std::nullopt;
    return platform::ui::StyledText(*text);
}

// Internal builds only: how long each load is held back, in seconds (at most
// a day, so the wait stays a time the clock can hold).
std::int64_t licenseDelaySeconds() {
    if (!platform::BuildInfo::hasInternalContent(HXFlowDebugSwitches::kProgramIdentifier)) return 0;
    const auto seconds = platform::Preferences(HXFlowDebugSwitches::kProgramIdentifier).integerValue("LicenseDelay");
    // An unset default gives 0, which means no delay; -5 also becomes 0, and 100000 is cut to
    // 86400.
    return std::clamp<std::int64_t>(seconds.value_or(0), 0, 24 * 60 * 60);
}

}  // namespace

LicenseContentViewController::LicenseContentViewController()
    : resources_(platform::StringTable::resourceRoot() / "legal"), hasBattery_(&WarrantyLocator::machineHasBattery) {}

// Delegates first, so the default folder and battery test are in place here too.
// startedAsOnlineData_ becomes true whatever the value holds, and from then on offlineDocument
// gives no warranty from disk.
LicenseContentViewController::LicenseContentViewController(platform::Value onlineContent)
    : LicenseContentViewController() {
    onlineContent_ = std::move(onlineContent);
    startedAsOnlineData_ = true;
}

// Queued blocks hold alive_ only weakly. Once this member is destroyed, their expired() test is
// true and they return before using `this`.
LicenseContentViewController::~LicenseContentViewController() { *alive_ = false; }

// Returns a copy, since a reference would be read after the lock is released while a setter may be
// changing the string.
std::string LicenseContentViewController::countryCode() const {
    std::lock_guard lock(mutex_);
    return countryCode_;
}

void LicenseContentViewController::setCountryCode(std::string code) {
    std::lock_guard lock(mutex_);
    countryCode_ = std::move(code);
}

// Takes effect at the next build: createLicenseObjects copies the pointer once and works with that
// copy to its end. Null is accepted and means no update licence is looked for.
void LicenseContentViewController::setSoftwareUpdateManager(std::shared_ptr<SoftwareUpdateManagerProtocol> manager) {
    std::lock_guard lock(mutex_);
    updates_ = std::move(manager);
}

void LicenseContentViewController::setSystemAdministration(std::shared_ptr<HXSAConnectionProtocol> daemon) {
    std::lock_guard lock(mutex_);
    daemon_ = std::move(daemon);
}

void LicenseContentViewController::setResourceFolder(std::filesystem::path folder) {
    std::lock_guard lock(mutex_);
    resources_ = std::move(folder);
}

void LicenseContentViewController::setHasBattery(std::function<bool()> hasBattery) {
    std::lock_guard lock(mutex_);
    hasBattery_ = std::move(hasBattery);
}

// The marker is checked on each call, so the wording can change between calls once the marker is
// removed.
std::string LicenseContentViewController::legalSubtext() const {
    return LegalStrings::localized(HXShowHardwareWarrantyCookieExists() ? "LICENSE_AND_WARRANTY_LEGAL_SUBTEXT"
                                                                        : "LICENSE_LEGAL_SUBTEXT");
}

// Gives nothing for a type known only from the online data; createLicenseObjects then drops that
// type if its online text could not be used.
std::optional<LicenseDocumentInfo> LicenseContentViewController::offlineContentInfoWithType(const std::string& type) {
    for (const auto& record : offlineRecords())
        if (record.type == type) return record;
    return std::nullopt;
}

// Gives a Document without text when the entry or its content is missing or cannot be converted;
// the caller takes that as the sign to try the offline copy. onlineContent_ is read without the
// lock because only the constructor writes it.
LicenseContentViewController::Document LicenseContentViewController::onlineDocument(const std::string& type) const {
    const auto* entries = onlineContent_.arrayValue();
    const platform::Value* entry = nullptr;
    if (entries) {
        // The first entry of a type wins; later entries with the same type are ignored.
        auto it = std::find_if(entries->begin(), entries->end(), [&](const platform::Value& e) {
            const std::string* t = stringAt(e, "type");
            return t && *t == type;
        });
        if (it != entries->end()) entry = &*it;
    }
    const std::string* content = entry ? stringAt(*entry, "content") : nullptr;
    if (!content) {
        HXLog(fmt::format("No online content for '{}'", type));
        return {};
    }
    const std::string* mime = stringAt(*entry, "contentType");
    HXLog(fmt::format("Online content available for '{}' ({})", type, mime ? *mime : ""));
    Document document;
    // A missing contentType is passed as "", which the conversion answers with nothing. Such an
    // entry therefore falls back to the offline document even though its content is there.
    document.text = LicenseTextConversion::attributedStringWithData(*content, mime ? *mime : "", true);
    // A missing title or summary stays empty; it is not filled from the offline record.
    if (const std::string* title = stringAt(*entry, "title")) document.title = *title;
    if (const std::string* summary = stringAt(*entry, "description")) document.summary = *summary;
    return document;
}

std::optional<std::filesystem::path> LicenseContentViewController::pathToHardwareWarranty() const {
    // Held while the locator works, because it is given both guarded members and the country. The
    // mutex is not recursive, so the battery test must not call a setter or countryCode() of this
    // object.
    std::lock_guard lock(mutex_);
    return WarrantyLocator(resources_, platform::StringTable::preferredLanguages(), hasBattery_)
        .pathToHardwareWarranty(countryCode_);
}

// An empty Document means there is nothing to show: no warranty path, an unreadable file or a
// failed conversion. The caller then leaves the type out unless an update supplies a text.
LicenseContentViewController::Document LicenseContentViewController::offlineDocument(const LicenseDocumentInfo& info) const {
    std::optional<std::filesystem::path> path;
    if (info.type == "Hardware") {
        // The warranty needs both conditions: a controller made without online data and the marker
        // on disk. Otherwise path stays empty and the document is skipped.
        if (!startedAsOnlineData_ && HXShowHardwareWarrantyCookieExists()) path = pathToHardwareWarranty();
    } else {
        std::lock_guard lock(mutex_);
        // For "Privacy" this gives PrivacyPolicy.html in the resource folder. The lock covers only
        // this copy, so the file is read below without holding up the setters.
        path = resources_ / (info.filename + ".html");
    }
    if (!path) return {};
    const auto data = platform::fs::readFile(*path);
    if (!data) return {};
    Document document;
    document.text = LicenseTextConversion::attributedStringWithData(*data, info.mimeType, false);
    document.title = LegalStrings::localized(info.titleKey);
    document.summary = LegalStrings::localized(info.summaryKey);
    return document;
}

// Decides which types to list, finds a text for each and leaves out those without one. The order
// of `types` is the order on screen and the basis for the numbering in loadOnThisQueue.
std::vector<std::shared_ptr<CollapsibleLicense>> LicenseContentViewController::createLicenseObjects() const {
    std::vector<std::string> types{"Kivora", "Privacy", "Hardware"};
    if (const auto* entries = onlineContent_.arrayValue()) {
        for (const auto& entry : *entries) {
            const std::string* type = stringAt(entry, "type");
            // The three fixed types keep their places and new online types follow in the order
            // they arrive, each once. Online entries Hardware, Terms, Terms give Kivora, Privacy,
            // Hardware, Terms.
            if (type && std::find(types.begin(), types.end(), *type) == types.end()) types.push_back(*type);
        }
    }
    std::shared_ptr<SoftwareUpdateManagerProtocol> updates;
    {
        // The pointer is copied under the lock and the manager is called after it is released, so
        // a slow answer does not block the setters. The copy also keeps the manager alive during
        // the build.
        std::lock_guard lock(mutex_);
        updates = updates_;
    }
    // An update installed before a migration is shown with its own licence alone.
    const bool inlineUpdate = updates && updates->needsToShowSLAForMigrationInlineUpdateProduct();
    if (inlineUpdate) types = {"Kivora"};
    const bool deferredUpdate = updates && updates->requiresDeferredMandatoryUpdate();

    std::vector<std::shared_ptr<CollapsibleLicense>> licenses;
    for (const std::string& type : types) {
        Document document = onlineDocument(type);
        // Online text comes first. When it is absent the whole document is replaced, so an online
        // title is never paired with an offline text.
        if (!document.text) {
            const auto info = offlineContentInfoWithType(type);
            if (!info) continue;
            document = offlineDocument(*info);
        }
        // A pending deferred update brings its own licence; without a text of
        // its own the operating-system licence stays as it is.
        if (deferredUpdate && type == "Kivora") {
            if (auto text = productLicenceText(updates->deferredMandatoryUpdateProduct())) document.text = std::move(text);
        }
        // Runs after the deferred case, so when both apply and both products carry a text, the
        // inline update's text is the one shown. `types` holds only "Kivora" here, so no other
        // document is overwritten.
        if (inlineUpdate) {
            if (auto text = productLicenceText(updates->migrationInlineUpdateProduct())) document.text = std::move(text);
        }
        // Tested after the update texts were applied, so an update's licence is listed even when
        // the system licence itself could not be read.
        if (!document.text) continue;
        auto license = std::make_shared<CollapsibleLicense>();
        license->summaryText = platform::ui::StyledText(document.summary);
        license->fullText = std::move(*document.text);
        license->licenseName = document.title;
        license->licenseType = type;
        licenses.push_back(std::move(license));
    }
    // A single document is opened at once, as there is no list to choose from; with two or more
    // each keeps its initial state.
    if (licenses.size() == 1) licenses.front()->setExpanded(true);
    return licenses;
}

// Set loading_ before queueing, so licensesLoading() is true as soon as this returns. Overlapping
// reloads are not merged: each replaces the whole list, and the one that reaches the main queue
// last stays. The completion is dropped without a call if the controller is gone by then.
void LicenseContentViewController::reloadContentWithCompletionBlock(std::function<void()> completion) {
    loading_ = true;
    std::weak_ptr<bool> alive = alive_;
    auto queue = platform::DispatchQueue::global(platform::QoS::UserInitiated);
    queue->async([this, queue, alive, completion = std::move(completion)]() mutable {
        if (alive.expired()) return;
        const std::int64_t delay = licenseDelaySeconds();
        if (delay == 0) return loadOnThisQueue(std::move(alive), std::move(completion));
        HXLog(fmt::format("Delaying license load for {} seconds", delay));
        // The wait can last up to a day, so the controller is tested again when it ends. The block
        // captures only the weak pointer and does not keep the controller alive.
        queue->asyncAfter(std::chrono::seconds(delay), [this, alive, completion = std::move(completion)]() mutable {
            if (!alive.expired()) loadOnThisQueue(std::move(alive), std::move(completion));
        });
    });
}

void LicenseContentViewController::loadOnThisQueue(std::weak_ptr<bool> alive, std::function<void()> completion) {
    auto licenses = createLicenseObjects();
    for (std::size_t i = 0; i < licenses.size(); ++i) {
        // Numbers follow the position in the finished list, so skipped documents leave no gap.
        // With the label "A." for LICENSE_SEQUENCE_LABEL_1, a first document named "Licence"
        // becomes "A.  Licence"; a position without a label keeps the plain name.
        const std::string label = LegalStrings::localizedOrEmpty(fmt::format("LICENSE_SEQUENCE_LABEL_{}", i + 1));
        if (!label.empty()) licenses[i]->licenseName = fmt::format("{}  {}", label, licenses[i]->licenseName);
    }
    // The views and licenses_ may be touched only on the main thread, so the finished list is
    // moved there and swapped in one block.
    platform::DispatchQueue::main()->async([this, alive, licenses = std::move(licenses), completion]() mutable {
        if (alive.expired()) return;
        // Must come before show(), which adds new subscriptions without removing old ones.
        clearLicenses();
        licenses_ = std::move(licenses);
        if (licenses_.empty()) HXLog("No licence document could be built");
        show();
        // Cleared before the signal and the completion, so both find the list in place and
        // licensesLoading() false.
        loading_ = false;
        licensesChanged.emit();
        if (completion) completion();
    });
}

void LicenseContentViewController::saveHardwareWarrantyToDisk(std::function<void(bool)> done) {
    std::shared_ptr<HXSAConnectionProtocol> daemon;
    {
        std::lock_guard lock(mutex_);
        daemon = daemon_;
    }
    // The name is formatted now and captured as text, so the answer can be logged without using
    // `this`, even after the controller is gone.
    const std::string name = fmt::format("<LicenseContentViewController: {}>", static_cast<const void*>(this));
    HardwareWarrantySave::save(daemon, licenses_, [name, done = std::move(done)](bool success) {
        HXLog(fmt::format("{}: wrote hardware warranty:{}", name, success ? "success" : "failure"));
        if (done) done(success);
    });
}

// Drops the link and change connections together with the licences they were made for. The cells
// stay on screen until show() runs.
void LicenseContentViewController::clearLicenses() {
    subscriptions_.clear();
    licenses_.clear();
}

// Creates column_ and errorText_, which show() needs. The error text starts hidden, so nothing is
// reported as unavailable while the first load is still running.
std::shared_ptr<platform::ui::View> LicenseContentViewController::loadView() {
    auto root = std::make_shared<platform::ui::View>();
    auto scroll = std::make_shared<platform::ui::ScrollView>();
    scroll->accessibilityIdentifier.set("LicenseScrollView");
    column_ = std::make_shared<platform::ui::StackView>(platform::ui::Orientation::Vertical);
    column_->spacing.set(9);
    scroll->setDocumentView(column_);
    errorText_ = platform::ui::TextField::wrappingLabel(LegalStrings::localized("LICENSE_UNAVAILABLE"));
    errorText_->accessibilityIdentifier.set(kErrorIdentifier);
    errorText_->hidden.set(true);
    root->addSubview(scroll);
    root->addSubview(errorText_);
    platform::ui::LayoutConstraint::activate(platform::ui::edgesPinned(scroll, root));
    // Only three edges are fixed, leaving the height to the wrapped text.
    platform::ui::LayoutConstraint::activate(
        {errorText_->leadingAnchor().equalTo(root->leadingAnchor()), errorText_->trailingAnchor().equalTo(root->trailingAnchor()),
         errorText_->topAnchor().equalTo(root->topAnchor())});
    return root;
}

void LicenseContentViewController::show() {
    // Asking for the view first makes sure loadView has run; a load can finish before the pane was
    // ever displayed, and column_ would still be null.
    view();
    for (platform::ui::View* cell : column_->arrangedSubviews()) column_->removeArrangedSubview(*cell);
    errorText_->hidden.set(!licenses_.empty());
    for (std::size_t i = 0; i < licenses_.size(); ++i) {
        auto license = licenses_[i];
        auto title = platform::ui::TextField::label(license->licenseName);
        title->accessibilityIdentifier.set(fmt::format("LicenseTitle{}", i + 1));
        auto text = std::make_shared<platform::ui::TextView>();
        text->accessibilityIdentifier.set(fmt::format("LicenseText{}", i + 1));
        text->accessibilityLabel.set(license->licenseName);
        text->editable.set(false);
        text->selectable.set(true);
        text->drawsBackground.set(false);
        text->setStyledText(license->currentLicenseText());
        // Both captures are weak. The `changed` handler is attached to the licence itself, so a
        // strong pointer there would make the licence keep itself alive.
        std::weak_ptr<CollapsibleLicense> weakLicense = license;
        std::weak_ptr<platform::ui::TextView> weakText = text;
        subscriptions_.push_back(text->linkClicked.connect([weakLicense](const std::string& link) {
            if (auto l = weakLicense.lock()) l->clickedOnLink(link);
        }));
        // A licence that expands or collapses changes its text, so the text view is refilled and
        // its size recomputed; without the latter the column would keep the old height.
        subscriptions_.push_back(license->changed.connect([weakLicense, weakText] {
            auto l = weakLicense.lock();
            auto t = weakText.lock();
            if (!l || !t) return;
            t->setStyledText(l->currentLicenseText());
            t->invalidateIntrinsicContentSize();
        }));
        column_->addArrangedSubview(title);
        column_->addArrangedSubview(text);
    }
}
