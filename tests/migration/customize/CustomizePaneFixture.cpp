/*
 * Builds the source records, services and pane that the Customize tests run on. makePane registers
 * the pane's factory with what services() returns, creates the pane over a system record, pumps
 * until the recording parent counts a proceed, and then adds the view to the setup window. Several
 * service closures read the fixture's fields when they are called, so a test can change them while
 * a pane exists. The facts about this computer are fixed earlier, when services() runs.
 * Destruction lets the pane leave before it is released.
 */
#include "CustomizePaneFixture.h"

#include "platform/foundation/PropertyList.h"
#include "platform/fs/FileIO.h"
#include "platform/ui/Alert.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"

#include <sys/stat.h>

#include <future>

namespace customize_testing {

using namespace platform;

Value sourceUser(const std::string& shortName, const std::string& fullName, bool administrator, const std::string& home) {
    // Without a home the entry gets a relative path from the short name: "ada" becomes
    // "Users/ada".
    return Value::dictionary({{"ShortName", shortName},
                              {"FullName", fullName},
                              {"UID", 501},
                              {"Administrator", administrator},
                              {"Home", home.empty() ? "Users/" + shortName : home}});
}

Value sourceSystem(const std::string& name, std::int64_t kind, std::vector<Value> users, const std::string& connection) {
    // Kind 11 sets both Network and Windows, kind 10 only Network, and kind 1 neither.
    const bool network = kind == 10 || kind == 11;
    return Value::dictionary({{"Name", name},
                              {"Kind", kind},
                              {"Version", "14.2"},
                              {"Network", network},
                              {"Windows", kind == 11},
                              {"Backup", false},
                              {"Connection", connection},
                              {"Users", Value(Array(users.begin(), users.end()))}});
}

CustomizePaneTest::CustomizePaneTest() = default;

CustomizePaneTest::~CustomizePaneTest() {
    // A test may have reset the pane already, hence the null check. The drain comes last so that
    // work queued by the exit still runs while the harness exists.
    if (pane) pane->exitingThisPane();
    pane.reset();
    host.harness.drain();
}

Value CustomizePaneTest::servedSource() const {
    return sourceSystem(kSource, 1,
                        {sourceUser("ada", "Ada Lovelace", true), sourceUser("grace", "Grace Hopper", true),
                         sourceUser("linus", "Linus Torvalds", false)});
}

Value CustomizePaneTest::scannedSource() {
    // Shared with the callback, so an answer that arrives after the timeout still finds a live
    // promise.
    auto answer = std::make_shared<std::promise<Value>>();
    source.client->systems([answer](Value systems) { answer->set_value(std::move(systems)); });
    auto future = answer->get_future();
    // This wait does not pump the run loop, so the answer has to arrive on another thread. A
    // timeout, an answer that is no array and a missing name all give the same empty Value.
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return Value();
    Value systems = future.get();
    if (!systems.arrayValue()) return Value();
    for (const auto& system : *systems.arrayValue())
        if (const Value* name = system.find("Name"); name && name->stringValue() && *name->stringValue() == kSource)
            return system;
    return Value();
}

void CustomizePaneTest::setCapacity(std::int64_t bytes) {
    const auto path = host.harness.root.path() / "var/lib/arvenel/services/migration.plist";
    auto file = fs::readFile(path, false, nullptr);
    auto read = file ? plist::parse(std::string(file->begin(), file->end())) : std::nullopt;
    // A missing or unparsable file starts as an empty dictionary; in an existing one only Capacity
    // changes and the other keys are written back.
    Value contents = read ? *read : Value(Dictionary{});
    contents.dictionaryValue()->insert_or_assign("Capacity", Value(bytes));
    host.harness.root.write("/var/lib/arvenel/services/migration.plist", plist::serialize(contents));
    ::chmod(path.c_str(), 0600);
}

std::shared_ptr<migration::ThisComputer> CustomizePaneTest::thisComputer() const {
    migration::ThisComputer::Facts facts;
    facts.records = thisComputersAccounts();
    // The token goes to the first account listed, so the order of thisComputersAccounts decides
    // who holds it.
    if (tokenAdmin) facts.secureTokenUUIDs.insert(facts.records.front().uuid);
    facts.diskBased = diskBased;
    // The account check ignores the record it is given: "grace pass" is accepted for any user.
    return std::make_shared<migration::ThisComputer>(
        facts, [](const directory::UserRecord&, const Secret& password) { return password.reveal() == "grace pass"; },
        [](const Secret& password) { return password.reveal() == "disk pass"; });
}

MigrationCustomizeServices CustomizePaneTest::services() {
    MigrationCustomizeServices services;
    services.busAddress = source.bus.address();
    // Built once here and captured, so tokenAdmin and diskBased must be set before services() is
    // called.
    auto computer = thisComputer();
    services.loadThisComputer = [computer](std::function<void(std::shared_ptr<migration::ThisComputer>)> done) {
        done(computer);
    };
    services.suggestPassword = [this]() -> std::optional<Secret> {
        // The index stops at the last entry: three suggestions are handed out as 1, 2, 3, 3 and so
        // on. The list must not be empty.
        return Secret(suggestions[std::min(suggested++, suggestions.size() - 1)]);
    };
    services.deferredUpdateRequiredDiskSpace = [this] { return deferredUpdateBytes; };
    services.setMigrationAdminCredentials = [this](const std::string& name, const Secret& password) {
        adminCredentials.emplace_back(name, std::string(password.reveal()));
    };
    services.environmentValue = [this](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "SMOVERRIDEMIGRATIONTARGET") return overrideTarget;
        return std::nullopt;
    };
    services.passwordPolicy = [](const std::string&, const Secret& password)
        -> std::optional<std::vector<MigrationCustomizePasswordCollectWindowController::PolicyEntry>> {
        return std::vector<MigrationCustomizePasswordCollectWindowController::PolicyEntry>{
            {"At least 8 characters", password.size() >= 8}};
    };
    return services;
}

std::shared_ptr<CustomizeDataController> CustomizePaneTest::makePane(Value system, bool waitForSizing) {
    MigrationPaneRegistry registry;
    registry.registerFactory(MigrationPaneCustomize, CustomizeDataController::factory(services()));
    auto made = registry.make(MigrationPaneCustomize, MigrationPaneCreation{parent, std::move(system), true});
    pane = std::dynamic_pointer_cast<CustomizeDataController>(made);
    if (!pane) return nullptr;
    // The hub shows the pane once it is ready.
    if (!pumpUntil([this] { return parent->proceeds > 0; })) return pane;
    // Reached only once the pane is ready; a pane that never gets there is still returned, so
    // callers check proceeds when readiness matters.
    host.harness.pane()->sharedView()->addSubview(pane->view());
    pump();
    if (waitForSizing)
        pumpUntil([this] {
            auto sizing = page().sizing();
            return sizing && !sizing->selectedItemsStillSizing();
        });
    pump();
    return pane;
}

bool CustomizePaneTest::logContains(const std::string& part) const {
    for (const auto& line : host.harness.capture.texts())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

bool CustomizePaneTest::answerAlert() {
    auto alert = page().shownAlert();
    // False tells the caller that nothing was pressed, whether the alert or its buttons were
    // missing.
    if (!alert || alert->buttons().empty()) return false;
    alert->buttons().front()->performClick();
    pump();
    return true;
}

}  // namespace customize_testing
