// The progress view's Connection Details sheet: built from the links the
// framework has established, refreshed on every change, shown on request,
// closed when the transfer ends. The host's button stays disabled until the
// sheet exists (setUpConnectionDetailsSheet's ready handler enables it).

#include "app/panes/HXLogManager.h"
#include "migration/progress/ConnectionDetail.h"
#include "migration/progress/MigrationProgressViewController.h"
#include "migration/progress/ProgressConnectionsSheetViewController.h"
#include "migration/progress/ProgressStrings.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/WholeNumber.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <fmt/format.h>

namespace ui = platform::ui;

namespace {

constexpr const char* kDisplayFunction = "-[MigrationProgressViewController displayConnectionDetailsSheet]";

// A missing value, an empty container and a value of any other kind all count as no entries, so
// callers need no checks of their own.
bool hasEntries(const platform::Value* value) {
    if (!value) return false;
    if (const auto* dictionary = value->dictionaryValue()) return !dictionary->empty();
    if (const auto* array = value->arrayValue()) return !array->empty();
    return false;
}

}  // namespace

// Turns the framework's report into the sheet's rows: the active link first, then the others in
// the order reported. With no links at all it gives one row saying so. If links are reported but
// none has both interface numbers, the list is empty.
std::vector<std::shared_ptr<ConnectionDisplayable>>
MigrationProgressViewController::createDataStoreForConnectionDetailsSheetFromConnections(
    const platform::Value& connections) const {
    std::vector<std::shared_ptr<ConnectionDisplayable>> rows;
    const platform::Value* active = connections.find("activeConnection");
    const platform::Value* aux = connections.find("auxConnections");
    if (!hasEntries(active) && !hasEntries(aux)) {
        rows.push_back(std::make_shared<ConnectionDetail>(ProgressStrings::localized("RECOMMENDATION_FAMILY_NONE"), 0));
        return rows;
    }
    const std::string source = sourceName().value_or(std::string());
    // Makes the row for one link, or null when either interface is missing or not a whole number;
    // the callers below skip a null row.
    auto row = [&](const platform::Value& link, bool fastest) -> std::shared_ptr<ConnectionDisplayable> {
        const platform::Value* local = link.find("localInterface");
        const platform::Value* remote = link.find("remoteInterface");
        auto localNumber = local ? platform::wholeNumber(*local) : std::nullopt;
        auto remoteNumber = remote ? platform::wholeNumber(*remote) : std::nullopt;
        if (!localNumber || !remoteNumber) return nullptr;
        const std::string localName = environment_.networkInterfaceName(*localNumber);
        const std::string remoteName = environment_.networkInterfaceName(*remoteNumber);
        const platform::Value* rate = link.find("sampleRate");
        double speed = 0;
        // The rate may come as a real or as a whole number. The real form is tried first, then the
        // whole one, and a rate in neither form counts as 0.
        if (rate) speed = rate->realValue().value_or(static_cast<double>(platform::wholeNumber(*rate).value_or(0)));
        // The tabs split the text into local name, dash and remote name, so a Wi-Fi to Ethernet
        // link has three tab-separated parts.
        auto detail = std::make_shared<ConnectionDetail>(fmt::format("{}\t-\t{}", localName, remoteName), speed);
        detail->setLocalType(localName);
        detail->setRemoteType(remoteName);
        detail->setSourceName(source);
        detail->setFastest(fastest);
        return detail;
    };
    // The active link is the one row marked fastest; the auxiliary links are passed false.
    if (active && active->dictionaryValue())
        if (auto made = row(*active, true)) rows.push_back(std::move(made));
    if (aux && aux->arrayValue())
        for (const platform::Value& link : *aux->arrayValue())
            if (auto made = row(link, false)) rows.push_back(std::move(made));
    return rows;
}

// A null argument means that no new report is at hand, and the client's own recommendation is
// used. With a report, no links gives an empty text, an active link gives the client's
// recommendation, and auxiliary links alone give the switching text.
std::string MigrationProgressViewController::recommendationForConnections(const platform::Value* connections) const {
    const std::string current = progressClient_ ? progressClient_->fasterInterfaceRecommendation() : std::string();
    if (!connections) return current;
    const platform::Value* active = connections->find("activeConnection");
    const platform::Value* aux = connections->find("auxConnections");
    if (!hasEntries(active) && !hasEntries(aux)) return {};
    if (hasEntries(active)) return current;
    return ProgressStrings::localized("CONNECTION_TYPE_SWITCHING");
}

// Asks for the links on a background queue, so the caller returns at once, and builds the sheet on
// the main queue when the answer comes. Until then connectionsDetailsController_ stays empty, and
// the other methods here do nothing with it.
void MigrationProgressViewController::setUpConnectionDetailsSheet() {
    if (!progressClient_) return;
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // Captured by value so that the client outlives a tearDown that resets the member while the
    // request is still running.
    auto client = progressClient_;
    platform::DispatchQueue::global()->async([weak, client] {
        client->allEstablishedConnections([weak](platform::Value connections) {
            platform::DispatchQueue::main()->async([weak, connections] {
                auto me = std::static_pointer_cast<MigrationProgressViewController>(weak.lock());
                // The answer may come after the controller is gone or torn down; building the
                // sheet then would bring back what tearDown released.
                if (!me || me->tornDown_) return;
                me->connectionsDetailsController_ = std::make_shared<ProgressConnectionsSheetViewController>(
                    me->createDataStoreForConnectionDetailsSheetFromConnections(connections));
                me->connectionsDetailsController_->setRecommendation(me->recommendationForConnections(&connections));
                // Called last, when the sheet has both its rows and its recommendation and can be
                // opened.
                if (me->connectionsSheetReady_) me->connectionsSheetReady_();
            });
        });
    });
}

void MigrationProgressViewController::allEstablishedConnectionsChanged(const platform::Value& connections) {
    // The report is copied into the block, because the caller's reference need not last until the
    // main queue runs it.
    onMain([connections](MigrationProgressViewController& me) { me.updateConnectionDetailsSheet(connections); });
}

void MigrationProgressViewController::updateConnectionDetailsSheet(const platform::Value& connections) {
    // Changes that come before the sheet exists are dropped.
    if (!connectionsDetailsController_) return;
    connectionsDetailsController_->updateConnectionDisplayModels(
        createDataStoreForConnectionDetailsSheetFromConnections(connections));
    // Worked out from the same report as the rows, so the advice and the list agree.
    connectionsDetailsController_->setRecommendation(recommendationForConnections(&connections));
}

// Carries no list of links, so it passes null and takes the client's recommendation as it stands.
// The status line is refreshed too, because the two-computer layout shows the same recommendation.
void MigrationProgressViewController::fasterInterfaceRecommendationChanged() {
    onMain([](MigrationProgressViewController& me) {
        if (me.connectionsDetailsController_)
            me.connectionsDetailsController_->setRecommendation(me.recommendationForConnections(nullptr));
        me.refreshConnectionStatus();
    });
}

void MigrationProgressViewController::displayConnectionDetailsSheet() {
    HXLOG_AT(kDisplayFunction, "Progress Pane: User opened 'Connection Details'");
    ui::Window* window = isViewLoaded() ? view().window() : nullptr;
    // Without a finished sheet or a window to attach it to, the request has no effect.
    if (!connectionsDetailsController_ || !window) return;
    connectionsDetailsController_->showForWindow(*window, [](long) {});
}

void MigrationProgressViewController::closeConnectionsDetailsSheet() {
    // A request can complete before the sheet was ever built, hence the test.
    if (connectionsDetailsController_) connectionsDetailsController_->closeSheetIfIsVisible();
}
