// The source picker's Continue: which source is meant, how each kind is
// opened, mounted, unlocked or connected, the checks before the final
// choice, the final choice, and the scanner's notices about sources.

#include "migration/source/SelectSourceViewController.h"

#include "app/panes/HXLogManager.h"
#include "migration/source/AuthenticatedMountWindowController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/controls/CollectionView.h"
#include "platform/ui/controls/TableView.h"

#include <algorithm>

namespace {
constexpr const char* kFunction = "-[SelectSourceViewController pressedSelectButton:]";

std::string describe(const SourceSystemPtr& source) {
    return source ? source->displayName + " (" + source->identifier + ")" : std::string("(null)");
}

// Tries string, then date, then truth value, so a flag is logged as "1" or "0". A missing key
// gives an empty string, which checkDatedBackup also gets for an absent volume.
std::string entry(const platform::Value& record, std::string_view key) {
    const platform::Value* value = record.find(key);
    if (!value) return {};
    if (value->stringValue()) return *value->stringValue();
    if (auto date = value->dateValue()) return date->iso8601();
    return value->truthValue() ? "1" : "0";
}

// A dated backup record as logged: its entries, never more.
std::string describeRecord(const platform::Value& record) {
    std::string out = "{";
    // The opening brace makes the size 1, so a comma is added only from the second entry found: a
    // record with two of the keys reads "{mount_point = ..., is_latest = 1}".
    for (const char* key : {"volume_info", "mount_point", "daDisk_id", "remoteDisk_id", "backup_date", "is_latest"})
        if (record.find(key)) out += std::string(out.size() > 1 ? ", " : "") + key + " = " + entry(record, key);
    return out + "}";
}
}  // namespace

// Resolves the source from the deepest open level outwards (volume, backups, share, grid) and
// hands it to checkSystem. True is returned only when a complete dated backup was handed to
// checkDatedBackup.
bool SelectSourceViewController::pressedSelectButton() {
    HXLOG_AT(kFunction, "User pressed Continue");
    if (!selectActionAvailable()) {
        HXLOG_AT(kFunction, "Current selection is: unavailable");
        return false;
    }
    auto selected = selectedSystem();
    // A lone source need not be clicked first. The flag is raised only around the programmatic
    // grid selection, and the highlight is then set explicitly.
    if (!selected && gridSystems_.size() == 1) {
        selected = gridSystems_.front();
        updatingSelection_ = true;
        grid_->selectItems({platform::ui::IndexPath{0, 0}});
        updatingSelection_ = false;
        setHighlighted(selected);
    }
    SourceSystemPtr source;
    // The levels are weak references, so one whose source has been released reads as closed and
    // the next level decides.
    if (!selectVolumeSystem_.expired()) {
        source = selectedVolumeSystem();
    } else if (!selectBackupsSystem_.expired()) {
        auto dated = getUserSelectedDatedBackupInfo();
        auto backup = selectedBackupSystem();
        // Must come before the completeness test: an encrypted result carries an empty record,
        // which would fail it.
        if (dated && dated->encryptedSystem) {
            HXLOG_AT(kFunction, "Current selection is: Backup selected is encrypted, will prompt for password");
            source = dated->encryptedSystem;
        } else if (dated && isCompleteDatedBackup(dated->record)) {
            checkDatedBackup(dated->record);
            return true;
        } else if (!dated && backup && backup->bundle && !backup->children.empty()) {
            // An image whose systems have no dated backups: its first system.
            source = backup->children.front();
        } else if (!dated && backup && !backup->bundle) {
            // A backup without dated backups is taken as it is.
            source = backup;
        } else {
            // The source stays null here, and checkSystem ends on null without opening anything.
            HXLOGF_AT(kFunction, "Issue with dated backup selection: backupInfo [{}]",
                      dated ? describeRecord(dated->record) : describe(backup));
        }
    } else if (!selectShareSystem_.expired()) {
        source = selectedShareSystem();
    } else {
        source = selected;
        setHighlighted(source);
        HXLOGF_AT(kFunction, "Current selection is: topmost system:\n{}", describe(source));
    }
    checkSystem(source);
    return false;
}

// Tests only that the four entries exist, not what they hold. is_latest may be missing;
// checkDatedBackup then treats the backup as an older one.
bool SelectSourceViewController::isCompleteDatedBackup(const platform::Value& record) {
    for (const char* key : {"mount_point", "daDisk_id", "volume_info", "backup_date"})
        if (!record.find(key)) return false;
    return true;
}

// Finds the backup meant by the detail selection: the record itself if a dated row is selected,
// otherwise the first, newest record of the selected system or image. No value means there is
// nothing dated to open, and pressedSelectButton then considers the source itself.
std::optional<SelectSourceViewController::SelectedDatedBackup>
SelectSourceViewController::getUserSelectedDatedBackupInfo() const {
    constexpr const char* function = "-[SelectSourceViewController getUserSelectedDatedBackupInfo]";
    if (selectBackupsSystem_.expired()) return std::nullopt;
    const SourceDetailItem item = selectedDetailItem();
    if (const auto* record = std::get_if<platform::Value>(&item)) return SelectedDatedBackup{*record, nullptr};
    const auto* selected = std::get_if<SourceSystemPtr>(&item);
    if (!selected || !*selected) return std::nullopt;
    const auto& source = *selected;
    if (source->bundle) {
        if (source->state == SourceStateConnecting || source->state == SourceStateMounting) {
            HXLOGF_AT(function, "Backup bundle is still mounting: {}", describe(source));
            return std::nullopt;
        }
        // A locked image shows no systems yet, so the image itself is returned with an empty
        // record to trigger the password prompt.
        if (source->encrypted && source->foundSystems == 0) return SelectedDatedBackup{platform::Value(), source};
        if (source->children.empty()) {
            HXLOGF_AT(function, "Backup bundle has no systems: {}", describe(source));
            return std::nullopt;
        }
        // Only the image's first system is considered, matching the fallback in
        // pressedSelectButton when that system has no dated backups.
        const auto& system = source->children.front();
        if (system->datedBackups.empty()) return std::nullopt;
        return SelectedDatedBackup{system->datedBackups.front(), nullptr};
    }
    if (source->backup && !source->datedBackups.empty()) return SelectedDatedBackup{source->datedBackups.front(), nullptr};
    return std::nullopt;
}

// Turns a dated record into a source for checkSystem. The latest backup is looked up by its
// volume; an older one first needs a system made by the scanner, which answers later.
void SelectSourceViewController::checkDatedBackup(const platform::Value& record) {
    HXLOGF_AT(kFunction, "Current selection is: Backup selected is a dated one: {}", describeRecord(record));
    const std::string volume = entry(record, "volume_info");
    if (const platform::Value* latest = record.find("is_latest"); latest && latest->truthValue()) {
        // The lookup waits for the next turn, so pressedSelectButton has returned before
        // checkSystem changes the state or shows an alert. The record is captured by value because
        // it must outlive this call.
        onNextTurn([volume, record](SelectSourceViewController& picker) {
            auto source = picker.scanner_ ? picker.scanner_->systemWithIdentifier(volume) : nullptr;
            HXLOGF_AT(kFunction, "Found system ({} - {}) with backup info: {} (was latest dated backup)",
                      source ? source->displayName : "(null)", source ? source->identifier : "(null)",
                      describeRecord(record));
            picker.checkSystem(source);
        });
        return;
    }
    if (!scanner_) {
        checkSystem(nullptr);
        return;
    }
    scanner_->createSystemForBackup(record, [weak = weakSelf(), record](std::string identifier) {
        auto self = weak.lock();
        if (!self) return;
        // An empty identifier means no system was made. It becomes null, as does one the scanner
        // cannot find, and checkSystem then stops.
        auto source = identifier.empty() || !self->scanner_ ? nullptr : self->scanner_->systemWithIdentifier(identifier);
        HXLOGF_AT(kFunction, "Created system ({} - {}) with backup info: {}", source ? source->displayName : "(null)",
                  source ? source->identifier : "(null)", describeRecord(record));
        self->checkSystem(source);
    });
}

// Takes the next step the source's kind calls for: an alert, an unlock or mount, a deeper level, a
// connection or the final choice. Every path returns false, so the result shows only in those
// effects.
bool SelectSourceViewController::checkSystem(const SourceSystemPtr& source) {
    constexpr const char* function = "-[SelectSourceViewController checkSystem:]";
    HXLOGF_AT(function, "Checking selected system:\n{}", describe(source));
    if (!source) {
        HXLOG_AT(function, "Current system is nil");
        return false;
    }
    if (source->ineligible) {
        HXLOG_AT(function, "Current system is ineligible");
        presentBadSystemAlertAndClear(false);
        return false;
    }
    switch (source->kind) {
        case 0:
        case 3:
        case 5:
            if (source->state != SourceStateConnected) {
                HXLOG_AT(function, "Current system is not mounted!");
                return false;
            }
            if (shouldShowServerDeprecationAlertForSystem(*source))
                presentServerDeprecationAlertForSystem(source);
            else
                signalSelection(source);
            return false;
        case 1:
            // Unlocking finishes later: once the state notice reports the source connected,
            // systemChanged carries the selection on.
            if (source->hasAvailableAction && scanner_) {
                HXLOG_AT(function, "Current system is locked, will prompt for unlock.");
                scanner_->performAvailableAction(source);
            }
            return false;
        case 2:
        case 4:
            setHighlighted(source);
            // Opens the backups level without choosing anything; the next Continue finds this
            // reference set and takes the backup from there.
            selectBackupsSystem_ = source;
            stateChanged();
            return false;
        case 6:
            // A share with a single system skips the list and acts on that system. None or several
            // children open the share itself.
            if (source->children.size() == 1) {
                HXLOGF_AT(function,
                          "Current selected system has only 1 child - selecting that by default. Checking selected system:\n{}",
                          describe(source->children.front()));
                auto child = source->children.front();
                if (!child->mounted) {
                    HXLOGF_AT(function, "Mounting selected system:\n{}", describe(child));
                    // Only starts the mount. When the child's state notice comes in, systemChanged
                    // recognises it among the selected source's children and opens its backups if
                    // it is mounted.
                    if (scanner_) scanner_->performAvailableAction(child);
                } else {
                    setHighlighted(child);
                    selectBackupsSystem_ = child;
                    stateChanged();
                }
                return false;
            }
            setHighlighted(source);
            selectShareSystem_ = source;
            stateChanged();
            return false;
        case 7:
        case 13:
            if (!source->mounted) {
                HXLOGF_AT(function, "Mounting selected system:\n{}", describe(source));
                if (scanner_) scanner_->performAvailableAction(source);
            } else {
                setHighlighted(source);
                selectBackupsSystem_ = source;
                stateChanged();
            }
            return false;
        case 8:
            if (source->mounted) {
                selectVolumeSystem_ = source;
                // An existing highlight is kept, so opening a volume inside a backup does not move
                // the highlight off the outer source.
                if (highlightedSystem_.expired()) highlightedSystem_ = source;
                stateChanged();
            } else if (source->encrypted) {
                authMountWindowController_->showForSystem(source, scanner_, window());
                announceSelectActionAvailable();
            } else if (scanner_) {
                scanner_->mount(source);
            }
            return false;
        case 9:
        case 12:
            presentBadSystemAlertAndClear(false);
            return false;
        case 10:
            // For kind 10 these checks run before connecting, which is why signalSelection lets
            // this kind through without repeating them. At most one alert comes up here; its
            // answer leads on.
            if (shouldShowServerDeprecationAlertForSystem(*source)) {
                presentServerDeprecationAlertForSystem(source);
            } else if (auto type = checks_.updateType(*source); type != 0) {
                presentNeedsUpdateAlertForSystem(source, type);
            } else if (checks_.shouldEnroll(source->betaProgram)) {
                presentAlertForShouldEnrollIntoBetaProgram(source, 0, false);
            } else {
                selectNetworkSystem(source);
            }
            return false;
        case 11:
            // Kind 11 connects first. Its update and beta checks come afterwards, when
            // signalSelection sends it through the path for other kinds.
            selectNetworkSystem(source);
            return false;
        default:
            return false;
    }
}

// Connects only from the not-connected and failed states. A source already connecting, mounting or
// connected goes straight to signalSelection, so no second mount is requested.
void SelectSourceViewController::selectNetworkSystem(const SourceSystemPtr& source) {
    if (source->state != SourceStateNotConnected && source->state != SourceStateFailed) {
        signalSelection(source);
        return;
    }
    if (scanner_) {
        // The source that answered as the nearby device is mounted with the scanner's passcode;
        // others take the plain mount.
        if (foundRelayonResponse_.lock() == source)
            scanner_->mountWithCredentials(source, platform::Secret(scanner_->nearbyDevicePasscode()));
        else
            scanner_->mount(source);
    }
    // Stays set until the source connects or fails, or the passcode is ready to show;
    // systemChanged leads to each of these.
    waitingForNetworkSourceConnection_ = true;
    highlightedSystem_ = source;
    stateChanged();
}

// The gate before the final choice. A busy file provider is asked about first, and the remaining
// checks follow only if the user proceeds.
void SelectSourceViewController::signalSelection(const SourceSystemPtr& source) {
    if (source->kind == 10) {
        signalSelectionImmediate(source);
    } else if (source->fileProviderBusy) {
        presentFileProviderIsBusyAlertForSystem(source);
    } else {
        proceedWithOtherChecksBeforeSignalSelectionForNonNetworkedSystem(source);
    }
}

void SelectSourceViewController::proceedWithOtherChecksBeforeSignalSelectionForNonNetworkedSystem(
    const SourceSystemPtr& source) {
    // An update outranks enrollment: its alert asks about the beta programme itself, so both are
    // never raised from here.
    if (auto type = checks_.updateType(*source); type != 0)
        presentNeedsUpdateAlertForSystem(source, type);
    else if (checks_.shouldEnroll(source->betaProgram))
        presentAlertForShouldEnrollIntoBetaProgram(source, 0, false);
    else
        signalSelectionImmediate(source);
}

void SelectSourceViewController::signalSelectionImmediate(const SourceSystemPtr& source) {
    settingUpCustomize_ = true;
    // Set before the scanner and the delegate are told: from here on systemChanged ignores state
    // and passcode notices, so a late one cannot start another selection.
    finalSelectedSystem_ = source;
    // The scanner is told only if it does not already hold this source as the final one.
    if (scanner_ && !scanner_->isFinalSelection(source)) {
        HXLOGF_AT("-[SelectSourceViewController signalSelectionImmediate:]", "Inform daemon scanner of the final selection: {}",
                  source->identifier);
        scanner_->setFinalSelection(source->identifier);
    }
    shouldShowPreparingSource_ = true;
    stateChanged();
    if (delegate_) delegate_->userMadeFinalMigrationSourceSelection(source);
}

void SelectSourceViewController::establishNetworkSourceConnectionStateForSystem(const SourceSystemPtr& source) {
    if (!source || !source->isNetworkKind()) return;
    constexpr const char* function = "-[SelectSourceViewController establishNetworkSourceConnectionStateForSystem:]";
    // Waiting ends only while the source is still connecting and already has the passcode, the
    // moment at which this computer can show the same code.
    if (source->sourceKnowsPasscode && source->state == SourceStateConnecting) {
        HXLOG_AT(function, "Passcode has been communicated to the server, proceed to show the same on client.");
        waitingForNetworkSourceConnection_ = false;
    } else {
        HXLOG_AT(function, "Passcode has not yet been communicated to the server.");
    }
}

// Selects the source and presses Continue on the user's behalf, but only if the grid holds it. The
// press waits a turn so that the grid selection settles first.
void SelectSourceViewController::highlightRequest(const SourceSystemPtr& source) {
    if (source && std::find(gridSystems_.begin(), gridSystems_.end(), source) != gridSystems_.end()) {
        selectInGrid(source);
        onNextTurn([](SelectSourceViewController& picker) { picker.pressedSelectButton(); });
    }
    // The pending request is dropped once made, even if the grid lacked the source, so later
    // scanner notices do not repeat it.
    if (source && otherServerSystem_.lock() == source) otherServerSystem_.reset();
}

void SelectSourceViewController::nearbyDeviceResponded(const SourceSystemPtr& system) {
    onNextTurn([system](SelectSourceViewController& picker) {
        // Recorded before the highlight request, because selectNetworkSystem compares against it
        // to decide on mounting with the passcode.
        picker.foundRelayonResponse_ = system;
        picker.highlightRequest(system);
    });
}

// --- The scanner's notices

void SelectSourceViewController::systemAdded(const SourceSystemPtr& system) {
    // The flag is used up by the first remote share to arrive, so later shares are not taken for
    // the server the user mounted.
    if (otherServerMounted_ && system->remoteShare) {
        otherServerSystem_ = system;
        otherServerMounted_ = false;
    }
}

// Losing the highlighted source resets the whole selection. Losing another one closes only the
// first level that refers to it, and the outer levels stay open.
void SelectSourceViewController::systemRemoved(const SourceSystemPtr& system) {
    if (highlightedSystem() == system) {
        resetForNewSelection(true);
        return;
    }
    if (selectBackupsSystem_.lock() == system)
        selectBackupsSystem_.reset();
    else if (selectShareSystem_.lock() == system)
        selectShareSystem_.reset();
    else if (selectVolumeSystem_.lock() == system)
        selectVolumeSystem_.reset();
    else if (selectSnapshotSystem_.lock() == system)
        selectSnapshotSystem_.reset();
    stateChanged();
}

void SelectSourceViewController::displaySystemsChanged() {
    // Comes before the highlight request, which searches the grid's sources and would otherwise
    // look at the old ones.
    reloadGrid();
    stateChanged();
    announce("atLeastOneSource");
    if (auto other = otherServerSystem_.lock(); other && scanner_) {
        // Looked up afresh by identifier, so the highlight goes to the object the scanner knows
        // now; null if it knows none.
        auto found = scanner_->systemWithIdentifier(other->identifier);
        HXLOGF_AT(kFunction, "Other system found: {}, will request to auto highlight system", describe(found));
        highlightRequest(found);
    }
}

void SelectSourceViewController::scannerDaemonConnectionLost() {
    if (delegate_) delegate_->daemonConnectionLost();
}

void SelectSourceViewController::systemChanged(const std::string& keyPath, const SourceSystemPtr& system) {
    constexpr const char* function = "-[SelectSourceViewController systemChanged:]";
    // Handled ahead of the final-choice test, so benchmarking progress still reaches the view
    // after the choice is made. Value 1 means still waiting; any other value ends the wait.
    if (keyPath == "networkState") {
        if (auto highlighted = highlightedSystem(); highlighted == system && system->isNetworkKind()) {
            waitingForBenchmarking_ = system->networkState == 1;
            stateChanged();
        }
        return;
    }
    if (auto final = finalSelectedSystem()) {
        HXLOGF_AT(function, "Changed: {} [{}] is ignored as we finalized: {}", describe(system), keyPath, describe(final));
        return;
    }
    if (keyPath == "sourceKnowsPasscode") {
        establishNetworkSourceConnectionStateForSystem(selectedSystem());
        announceSelectActionAvailable();
        return;
    }
    if (keyPath != "state") return;
    auto selected = selectedSystem();
    if (selected == system) {
        HXLOGF_AT(function, "Changed: {} [{} = {}] is the currently selected system", describe(system), keyPath, system->state);
        // These kinds go on by themselves once connected. For the rest, being mounted is what
        // counts, and it only opens their backups.
        const bool networkOrLocked = system->kind == 0 || system->kind == 1 || system->isNetworkKind();
        if (!networkOrLocked) {
            if (system->mounted) {
                setHighlighted(system);
                selectBackupsSystem_ = system;
            }
        } else if (system->state == SourceStateConnecting) {
            establishNetworkSourceConnectionStateForSystem(system);
        } else if (system->state == SourceStateConnected) {
            if (system->isNetworkKind()) waitingForNetworkSourceConnection_ = false;
            if (system->ineligible) {
                HXLOGF_AT(function, "Changed: {} [{} = {}] is the currently selected system: is ineligible: will not auto proceed",
                          describe(system), keyPath, system->state);
                // An ineligible source is let go without an alert, so it does not become the final
                // choice just because it connected.
                highlightedSystem_.reset();
            } else {
                HXLOGF_AT(function, "Changed: {} [{} = {}] is the currently selected system: is eligible: will try to auto proceed",
                          describe(system), keyPath, system->state);
                // Enters at signalSelection, not checkSystem, as the source is already open; the
                // busy, update and beta checks there still apply according to kind.
                onNextTurn([system](SelectSourceViewController& picker) { picker.signalSelection(system); });
            }
        } else if (system->state == SourceStateFailed) {
            if (system->isNetworkKind()) {
                waitingForNetworkSourceConnection_ = false;
                waitingForBenchmarking_ = false;
            }
            // The alert depends on a live highlight, so it has to be tested before the reset
            // below. A failure after the highlight has gone stays silent.
            if (!highlightedSystem_.expired()) presentConnectionFailureAlertForMissingSystemWithName(system->displayName);
            highlightedSystem_.reset();
        }
    } else if (auto backup = selectedBackupSystem(); backup == system) {
        HXLOGF_AT(function, "Changed: {} [{}] is the currently selected backup", describe(system), keyPath);
        // A mounted backup opens the volume level, which pressedSelectButton tests first, so the
        // next Continue acts on this system.
        if (system->mounted) selectVolumeSystem_ = system;
    } else if (selected && std::find(selected->children.begin(), selected->children.end(), system) != selected->children.end()) {
        HXLOGF_AT(function, "Changed: {} [{}] is the currently selected system's child", describe(system), keyPath);
        if (system->mounted) {
            // The highlight stays on the outer source while the backups level points at its child.
            setHighlighted(selected);
            selectBackupsSystem_ = system;
        }
    }
    announceSelectActionAvailable();
}
