/*
 * Turns a typed server address into a request to the scanner for a remote share. Connect reads the
 * address; one with a scheme goes straight to connect(), while one without is first probed through
 * the picker's scanner and completed with the scheme found. connect() refuses unsuitable or
 * already known addresses with a status message, otherwise marks the picker, asks the scanner for
 * the share and closes the sheet. The window and its fields are built once and emptied at each
 * open().
 */
#include "migration/source/ConnectOtherServerSheet.h"

#include "app/panes/HXLogManager.h"
#include "migration/source/SelectSourceViewController.h"
#include "migration/source/ServerAddress.h"
#include "migration/source/SourceStrings.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/DialogSheetLayout.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"

namespace ui = platform::ui;

namespace {
// Log entries from this sheet carry this name, not that of the class.
constexpr const char* kFunction = "-[SelectSourceViewController clickConnectOtherOK]";
constexpr double kWidth = 440;
}  // namespace

std::shared_ptr<ui::Window> ConnectOtherServerSheet::buildWindow(ui::WindowController& owner) {
    auto* sheet = dynamic_cast<ConnectOtherServerSheet*>(&owner);
    return sheet ? sheet->buildSheet() : nullptr;
}

// Needs the sheet to be owned by a shared_ptr already, so it cannot be used from the constructor.
std::weak_ptr<ConnectOtherServerSheet> ConnectOtherServerSheet::weakSelf() {
    return std::static_pointer_cast<ConnectOtherServerSheet>(shared_from_this());
}

std::shared_ptr<ui::Window> ConnectOtherServerSheet::buildSheet() {
    auto layout = std::make_shared<ui::DialogSheetLayout>(kWidth, SourceStrings::localized("CONNECT_OTHER_SERVER_TITLE"));
    addressField_ = std::make_shared<ui::TextField>();
    addressField_->accessibilityIdentifier.set(kAddressField);
    addressField_->accessibilityLabel.set(SourceStrings::localized("CONNECT_OTHER_SERVER_ADDRESS_LABEL"));
    layout->column().addArrangedSubview(addressField_);
    statusLabel_ = ui::TextField::wrappingLabel({});
    statusLabel_->accessibilityIdentifier.set(kStatusLabel);
    layout->column().addArrangedSubview(statusLabel_);
    // The sheet owns the window that holds these buttons, so they refer back to it weakly to avoid
    // an ownership cycle.
    std::weak_ptr<ConnectOtherServerSheet> weak = weakSelf();
    auto ok = std::make_shared<ui::Button>(SourceStrings::localized("CONNECT_BUTTON"), [weak](ui::Control&) {
        if (auto self = weak.lock()) self->clickConnectOtherOK();
    });
    ok->accessibilityIdentifier.set(kConnectButton);
    auto cancel = std::make_shared<ui::Button>(SourceStrings::localized("CANCEL_BUTTON"), [weak](ui::Control&) {
        if (auto self = weak.lock()) self->clickConnectOtherCancel();
    });
    cancel->accessibilityIdentifier.set(kCancelButton);
    layout->addButtons(ok, cancel);
    layout->fitToContent();
    return layout->window();
}

void ConnectOtherServerSheet::open(ui::Window* window) {
    // end() leaves sheet_ set, so later openings reuse the same window and fields; that is why the
    // address and status are emptied below.
    if (!sheet_) sheet_ = sharedWindow();
    if (!sheet_ || !addressField_ || !statusLabel_) return;
    baseWindow_ = window;
    status_.clear();
    address_.clear();
    statusLabel_->stringValue.set({});
    addressField_->stringValue.set({});
    // A window that already shows a sheet is left as it is, and this one is not put up.
    if (baseWindow_ && !baseWindow_->attachedSheet()) baseWindow_->beginSheet(sheet_);
}

// Once the field exists it is the source of the address, including what the person typed; address_
// only answers before that.
std::string ConnectOtherServerSheet::connectOtherServer() const {
    return addressField_ ? addressField_->stringValue() : address_;
}

// Writes both places so that connectOtherServer() gives the same answer whether or not the field
// has been built.
void ConnectOtherServerSheet::setConnectOtherServer(const std::string& address) {
    address_ = address;
    if (addressField_) addressField_->stringValue.set(address);
}

std::string ConnectOtherServerSheet::connectOtherServerStatus() const { return status_; }

void ConnectOtherServerSheet::displayConnectOtherShowMessage(const std::string& message) {
    status_ = message;
    if (statusLabel_) statusLabel_->stringValue.set(message);
}

// Three outcomes: an unreadable address shows the invalid message and keeps the sheet open, one
// with a scheme connects at once, and one without waits for the probe.
void ConnectOtherServerSheet::clickConnectOtherOK() {
    auto address = ServerAddress::read(connectOtherServer());
    if (!address) {
        displayConnectOtherShowMessage(SourceStrings::localized("MIGRATE_SOURCE_MOUNT_INVALID_URL"));
        return;
    }
    if (!address->scheme.empty()) {
        connect(*address);
        return;
    }
    auto picker = picker_.lock();
    if (!picker || !picker->scanner_) return;
    // A bare name may be read as a path with no host. With an empty host and the path "nas", "nas"
    // is what gets probed.
    const std::string probed = address->host.empty() ? address->path : address->host;
    // The answer can come after the sheet is gone, hence the weak reference; the address is
    // captured by value because the local one ends with this call.
    picker->scanner_->probeScheme(probed, [weak = weakSelf(), typed = *address](std::string scheme) {
        auto self = weak.lock();
        if (!self) return;
        // The probe named no scheme: the address goes on as typed, and connect() decides whether
        // to refuse it.
        if (scheme.empty()) {
            self->connect(typed);
            return;
        }
        // The completed text is shown in the field and parsed afresh, so connect() judges the host
        // and scheme of the very address the person now sees.
        const std::string rebuilt = typed.completedWith(scheme);
        self->setConnectOtherServer(rebuilt);
        auto completed = ServerAddress::parse(rebuilt);
        if (!completed) {
            self->displayConnectOtherShowMessage(SourceStrings::localized("MIGRATE_SOURCE_MOUNT_INVALID_URL"));
            return;
        }
        self->connect(*completed);
    });
}

void ConnectOtherServerSheet::connect(const ServerAddress& address) {
    // Only a share's schemes are mounted; an address without a host names no server.
    if (address.host.empty() || !ServerAddress::isShareScheme(address.scheme)) {
        HXLOGF_AT(kFunction, "Refusing the server address {}", address.forLog());
        displayConnectOtherShowMessage(SourceStrings::localized("MIGRATE_SOURCE_MOUNT_INVALID_URL"));
        return;
    }
    auto picker = picker_.lock();
    if (!picker || !picker->scanner_) return;
    // The lookup uses the log form of the address as the identifier, while the request below sends
    // the full text.
    if (picker->scanner_->systemWithIdentifier(address.forLog())) {
        displayConnectOtherShowMessage(SourceStrings::localized("MIGRATE_SOURCE_MOUNT_DUPLICATE_URL"));
        return;
    }
    displayConnectOtherShowMessage(SourceStrings::localized("CONNECTING_TO_NETWORK"));
    HXLOGF_AT(kFunction, "Connecting to the server {}", address.forLog());
    // Set before the request, so the mark is already in place when the share turns up.
    picker->otherServerMounted_ = true;
    picker->scanner_->addRemoteShare(address.text());
    end();
}

void ConnectOtherServerSheet::clickConnectOtherCancel() { end(); }

// Does nothing unless this sheet is the attached one, so closing twice has no effect.
void ConnectOtherServerSheet::end() {
    if (baseWindow_ && sheet_ && baseWindow_->attachedSheet() == sheet_.get()) baseWindow_->endSheet(*sheet_, 0);
}
