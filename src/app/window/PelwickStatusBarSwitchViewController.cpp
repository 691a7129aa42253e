/*
 * Shows a button that opens a menu of services, each with a submenu of environments, and asks the
 * daemon to point a service at the chosen one. A press builds the menu on a background queue from
 * the switch script's JSON and the daemon's present state, then returns to the main queue to open
 * it. The top menu is made empty, and its delegate methods fill it from cirrantServers_, one row
 * per service. buildMutex_ lets one build run at a time, while mutex_ guards the shared fields and
 * is held only briefly. When both are needed, buildMutex_ is taken first. The finished menu is
 * kept and reused.
 */
#include "app/window/PelwickStatusBarSwitchViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/window/HXServerSwitchScript.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "platform/build/BuildInfo.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Sync.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/RenderingService.h"
#include "platform/ui/controls/Button.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

constexpr const char* kClassName = "PelwickStatusBarSwitchViewController";
constexpr const char* kSwitchServerName =
    "-[PelwickStatusBarSwitchViewController _switchServerOfType:toEnvironment:withCompletionHandler:]";
constexpr const char* kProgramIdentifier = "corvane.Arvenel";
// Added to the widest title for the menu's margins and marks.
constexpr double kMenuChrome = 48.0;

// Checked both when the menu is built and when a switch is requested, because switchServerOfType()
// can be called without the menu.
bool isInternalBuild() { return platform::BuildInfo::hasInternalContent(kProgramIdentifier); }

// The title's style, made once per process and shared.
const platform::ui::TextAttributes& titleAttributes() {
    // Allocated once and never freed, so the reference stays valid even while other statics are
    // destroyed at exit.
    static const auto* attributes = new platform::ui::TextAttributes{
        platform::ui::Font::menuBar().size, false, false, false, platform::ui::Color::white(), {}, std::nullopt};
    return *attributes;
}

// Returns null when the value is not an object, the key is missing or the entry is not a string;
// an empty string still counts as present. The pointer leads into the JSON document and lasts only
// as long as that document does.
const std::string* stringEntry(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

}  // namespace

PelwickStatusBarSwitchViewController::PelwickStatusBarSwitchViewController(
    std::shared_ptr<HXSAConnectionProtocol> connection)
    : connection_(std::move(connection)) {}

PelwickStatusBarSwitchViewController::~PelwickStatusBarSwitchViewController() = default;

std::shared_ptr<platform::ui::Button> PelwickStatusBarSwitchViewController::switchMenuButton() const {
    std::lock_guard lock(mutex_);
    return switchMenuButton_;
}

// Returns a copy, so callers can walk the list without holding mutex_. The submenus themselves are
// shared, not copied.
std::vector<std::shared_ptr<platform::ui::Menu>> PelwickStatusBarSwitchViewController::cirrantServers() const {
    std::lock_guard lock(mutex_);
    return cirrantServers_;
}

void PelwickStatusBarSwitchViewController::viewDidLoad() {
    LoginWindowViewController::viewDidLoad();
    auto button = std::make_shared<platform::ui::Button>();
    button->bezelStyle.set(platform::ui::BezelStyle::Borderless);
    button->bordered.set(false);
    button->buttonType.set(platform::ui::ButtonType::MomentaryPushIn);
    button->font.set(platform::ui::Font::menuBar());
    platform::ui::StyledText title;
    title.append(kButtonTitle, titleAttributes());
    button->attributedTitle.set(title);
    button->title.set(kButtonTitle);
    button->alternateTitle.set(kButtonTitle);
    button->identifier.set(kButtonIdentifier);
    button->accessibilityIdentifier.set(kButtonIdentifier);
    button->layer();
    // Picks up the state from before the view was loaded, when setEnabled() had no button to pass
    // it to.
    button->enabled.set(enabled());
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    // Holds the controller weakly, since the controller owns the button and a strong capture would
    // keep both alive for good.
    button->setAction([weak](platform::ui::Control& sender) {
        if (auto strong = std::static_pointer_cast<PelwickStatusBarSwitchViewController>(weak.lock()))
            strong->buttonPressed(sender);
    });
    auto root = sharedView();
    root->addSubview(button);
    platform::ui::LayoutConstraint::activate(platform::ui::edgesPinned(button, root));
    // The button is published last, fully set up, so another thread that calls switchMenuButton()
    // gets either null or a finished button.
    std::lock_guard lock(mutex_);
    switchMenuButton_ = std::move(button);
}

void PelwickStatusBarSwitchViewController::setEnabled(bool enabled) {
    LoginWindowViewController::setEnabled(enabled);
    if (auto button = switchMenuButton()) button->enabled.set(enabled);
}

void PelwickStatusBarSwitchViewController::buttonPressed(platform::ui::Responder&) {
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    // switchMenu() may run the script and then block until the daemon replies, so it is kept off
    // the calling thread. The controller is held strongly only while the menu is being fetched,
    // and is looked up again on the main queue because it may have gone in the meantime.
    platform::DispatchQueue::global(platform::QoS::Default)->async([weak] {
        auto strong = std::static_pointer_cast<PelwickStatusBarSwitchViewController>(weak.lock());
        if (!strong) return;
        auto menu = strong->switchMenu();
        if (!menu) return;
        platform::DispatchQueue::main()->async([weak, menu] {
            if (auto again = std::static_pointer_cast<PelwickStatusBarSwitchViewController>(weak.lock()))
                again->popUp(menu);
        });
    });
}

void PelwickStatusBarSwitchViewController::popUp(const std::shared_ptr<platform::ui::Menu>& menu) {
    auto button = switchMenuButton();
    if (!button) return;
    // Lines up the menu's right edge with the button's. With the button's right edge at 300 and an
    // estimated width of 168, the menu starts at 132.
    const double x = button->frame().maxX() - estimatedMenuWidth(*menu);
    menu->popUp(nullptr, {x, kMenuTop}, button.get());
}

// Measures the service titles as well as the menu's own items, because the menu has no rows until
// the delegate has filled it. A widest title of 120 gives 120 + 48 = 168. Without an application
// nothing can be measured and the width is 0.
double PelwickStatusBarSwitchViewController::estimatedMenuWidth(const platform::ui::Menu& menu) const {
    auto* app = platform::ui::Application::current();
    if (!app) return 0;
    double widest = 0;
    for (const auto& server : cirrantServers()) {
        widest = std::max(widest, app->rendering().measureText(server->title(), platform::ui::Font::menuBar()).width);
    }
    for (const auto& item : menu.items())
        widest = std::max(widest, app->rendering().measureText(item->title(), platform::ui::Font::menuBar()).width);
    return widest + kMenuChrome;
}

std::shared_ptr<platform::ui::Menu> PelwickStatusBarSwitchViewController::switchMenu() {
    // Held for the whole build, so a second press waits here and then finds the kept menu instead
    // of running the script again. mutex_ is released before the build starts, which leaves the
    // button and the delegate methods free to read their fields meanwhile.
    std::lock_guard building(buildMutex_);
    {
        std::lock_guard lock(mutex_);
        if (switchMenu_) return switchMenu_;
    }
    return buildSwitchMenu();
}

// Call with buildMutex_ held and mutex_ free, since mutex_ is taken at the end. Each null return
// leaves switchMenu_ unset, so a later press tries again from the start.
std::shared_ptr<platform::ui::Menu> PelwickStatusBarSwitchViewController::buildSwitchMenu() {
    constexpr const char* kName = "-[PelwickStatusBarSwitchViewController switchMenu]";
    if (!isInternalBuild()) {
        HXLOG_AT(kName, "Server switching is available on internal builds only");
        return nullptr;
    }
    if (!HXServerSwitchScript::exists()) return nullptr;
    const auto output = HXServerSwitchScript::output();
    if (!output || output->empty()) {
        HXLOGF_AT(kName, "no output from {}", HXServerSwitchScript::kPath);
        return nullptr;
    }
    nlohmann::json document;
    try {
        // parse() throws on malformed text. The exception becomes a platform error so that it can
        // be logged through safeErrorFromError().
        document = nlohmann::json::parse(*output);
    } catch (const nlohmann::json::parse_error& e) {
        const platform::Error error(
            "corvane.json", e.id,
            platform::Value::dictionary({{platform::kErrorLocalizedDescriptionKey, std::string(e.what())}}));
        HXLOGF_AT(kName, "Error returned initializing json data from switch: {}",
                  HXLogManager::sharedManager().safeErrorFromError(&error));
        return nullptr;
    }
    if (!document.is_object()) {
        HXLOG_AT(kName, "Non-dictionary returned in switch setup json");
        return nullptr;
    }

    auto menu = std::make_shared<platform::ui::Menu>();
    menu->setDelegate(std::static_pointer_cast<PelwickStatusBarSwitchViewController>(shared_from_this()));
    const auto initialState = readInitialSwitchedServerState();
    // Points into initialState, which must therefore outlive the loop below. It is null when the
    // daemon gave no dictionary, and then every service shows production as its choice.
    const auto* state = initialState ? initialState->dictionaryValue() : nullptr;

    std::vector<std::shared_ptr<platform::ui::Menu>> servers;
    const auto services = document.find("services");
    if (services != document.end() && services->is_array()) {
        for (const auto& service : *services) {
            // A service without a name or an identifier cannot be shown or sent.
            const auto* name = stringEntry(service, "name");
            const auto* serviceIdentifier = stringEntry(service, kIdentifierKey);
            if (!name || !serviceIdentifier) continue;
            auto submenu = std::make_shared<platform::ui::Menu>(*name);
            auto production = makeItem(kProductionIdentifier, *serviceIdentifier, kProductionIdentifier);
            // Production is assumed until an environment matches the daemon's state. If the state
            // maps service "a" to "qa2", the item for "qa2" is ticked and production is cleared;
            // if no listed environment has that identifier, production keeps the tick.
            production->state.set(platform::ui::ControlState::On);
            submenu->addItem(production);
            const std::string* inForce = nullptr;
            if (state) {
                if (auto it = state->find(*serviceIdentifier); it != state->end()) inForce = it->second.stringValue();
            }
            const auto environments = service.find("environments");
            if (environments != service.end() && environments->is_array()) {
                for (const auto& environment : *environments) {
                    const auto* environmentName = stringEntry(environment, "name");
                    const auto* environmentIdentifier = stringEntry(environment, kIdentifierKey);
                    // The "aliases" entry only has to be present; its value is not read here.
                    if (!environmentName || !environment.contains("aliases") || !environmentIdentifier) continue;
                    auto item = makeItem(*environmentName, *serviceIdentifier, *environmentIdentifier);
                    if (inForce && *inForce == *environmentIdentifier) {
                        item->state.set(platform::ui::ControlState::On);
                        production->state.set(platform::ui::ControlState::Off);
                    }
                    submenu->addItem(item);
                }
            }
            servers.push_back(std::move(submenu));
        }
    }
    // The submenus and the menu are stored under one lock, so whoever sees the kept menu also
    // finds the rows its delegate methods need. The daemon's state is not read again after this;
    // from here on itemSelected() moves the ticks.
    std::lock_guard lock(mutex_);
    cirrantServers_ = std::move(servers);
    switchMenu_ = menu;
    return menu;
}

std::optional<platform::Value> PelwickStatusBarSwitchViewController::readInitialSwitchedServerState() {
    // Without a connection there would be no reply to wait for.
    if (!connection_) return std::nullopt;
    // The daemon's client answers exactly once, also when it cannot reach
    // the daemon, so this wait always ends.
    auto semaphore = std::make_shared<platform::DispatchSemaphore>();
    // Shared with the callback, which may still be inside signal() when this function returns;
    // locals on the stack could be gone by then. The reply is stored before the signal, so it is
    // complete once wait() returns.
    auto state = std::make_shared<std::optional<platform::Value>>();
    connection_->readInitialSwitchedServerState([semaphore, state](std::optional<platform::Value> reply) {
        *state = std::move(reply);
        semaphore->signal();
    });
    semaphore->wait();
    return *state;
}

// The item carries its service and environment identifiers with it, and itemSelected() reads them
// back from there instead of from the titles. The capture is weak because the controller owns the
// submenus that hold these items.
std::shared_ptr<platform::ui::MenuItem> PelwickStatusBarSwitchViewController::makeItem(
    const std::string& title, const std::string& service, const std::string& environment) {
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    auto item = std::make_shared<platform::ui::MenuItem>(title, [weak](platform::ui::MenuItem& chosen) {
        if (auto strong = std::static_pointer_cast<PelwickStatusBarSwitchViewController>(weak.lock()))
            strong->itemSelected(chosen);
    });
    item->representedObject.set(platform::Value::dictionary({{kIdentifierKey, environment}, {kServiceKey, service}}));
    return item;
}

void PelwickStatusBarSwitchViewController::itemSelected(platform::ui::MenuItem& item) {
    if (auto* menu = item.menu()) {
        // The chosen item is in this list too, so all ticks are cleared first and its own is set
        // afterwards. Only the submenu of the same service is touched.
        for (const auto& other : menu->items()) other->state.set(platform::ui::ControlState::Off);
    }
    item.state.set(platform::ui::ControlState::On);
    const auto represented = item.representedObject();
    const auto* entries = represented.dictionaryValue();
    if (!entries) return;
    auto text = [entries](const char* key) {
        auto it = entries->find(key);
        const auto* s = it == entries->end() ? nullptr : it->second.stringValue();
        return s ? *s : std::string();
    };
    _switchServerOfType(text(kServiceKey), text(kIdentifierKey), nullptr);
}

// False means that the request was refused, and the handler is not called. True means only that it
// was accepted: success or failure goes to the log, and the handler runs in both cases without
// being told which.
bool PelwickStatusBarSwitchViewController::_switchServerOfType(const std::string& serviceType,
                                                               const std::string& environment,
                                                               std::function<void()> handler) {
    constexpr const char* kName = kSwitchServerName;
    if (!isInternalBuild()) {
        HXLOGF_AT(kName, "{} does not switch servers on a customer build", kClassName);
        return false;
    }
    // Checked again for each request, so disabling the controller also stops a choice made from a
    // menu that is already open.
    if (!enabled()) {
        HXLOGF_AT(kName, "{} doesn't have permission to write QA dns configuration", kClassName);
        return false;
    }
    if (!connection_) {
        HXLOGF_AT(kName, "{} failed to redirect {} to {}", kClassName, serviceType, environment);
        // With no connection the handler runs at once, before this function returns, so a caller
        // must not count on it coming later.
        if (handler) handler();
        return true;
    }
    connection_->switchServerOfType(serviceType, environment,
                                    [serviceType, environment, handler = std::move(handler)](bool success) {
                                        if (success) {
                                            HXLOGF_AT(kSwitchServerName, "{} redirected {} to {}", kClassName, serviceType,
                                                      environment);
                                        } else {
                                            HXLOGF_AT(kSwitchServerName, "{} failed to redirect {} to {}", kClassName,
                                                      serviceType, environment);
                                        }
                                        if (handler) handler();
                                    });
    return true;
}

bool PelwickStatusBarSwitchViewController::switchServerOfType(const std::string& serviceType,
                                                              const std::string& environment) {
    return _switchServerOfType(serviceType, environment, nullptr);
}

std::optional<long> PelwickStatusBarSwitchViewController::numberOfItems(platform::ui::Menu&) {
    return static_cast<long>(cirrantServers().size());
}

bool PelwickStatusBarSwitchViewController::updateItem(platform::ui::Menu&, platform::ui::MenuItem& item, long index) {
    const auto servers = cirrantServers();
    // An index outside the list leaves the item as it is. With three services, 0 to 2 are filled
    // in and 3 is ignored. The negative test comes before the cast to an unsigned type.
    if (index < 0 || static_cast<std::size_t>(index) >= servers.size()) return true;
    const auto& submenu = servers[static_cast<std::size_t>(index)];
    item.setSubmenu(submenu);
    item.title.set(submenu->title());
    return true;
}
