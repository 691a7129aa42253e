/*
 * Builds the scripted world that the setup window runs against in tests. The registry makes flow
 * items that keep no answers themselves: they look up their script in the world at each call and
 * hand the window the one pane kept for their kind. Panes and items either answer at once or park
 * the reply until the test releases it, in some cases from another thread, to imitate slow work.
 * What happens is written to a shared journal, which the fixture also uses to tell when the window
 * has come to rest. Controller, flow and state are torn down before the world, because the items
 * refer to it.
 */
#include "WindowTestSupport.h"

#include "app/panes/HXLogManager.h"
#include "app/window/PelwickWindow.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

#include <fmt/format.h>

#include <thread>

namespace windowtest {

// MARK: - Test pane

TestPane::TestPane(std::string identifier, Journal& journal) : PelwickViewController(std::string()), journal_(journal) {
    setIdentifier(std::move(identifier));
}

std::shared_ptr<platform::ui::View> TestPane::loadView() {
    auto view = std::make_shared<platform::ui::View>(platform::ui::Rect{0, 0, 400, 200});
    auto label = platform::ui::TextField::label("The " + identifier() + " test pane");
    label->frame.set({0, 0, 400, 24});
    // Gives each pane's views their own names, such as "TermOfAddress.label" and
    // "TermOfAddress.field", so a test can find them by pane.
    label->accessibilityIdentifier.set(identifier() + ".label");
    auto field = std::make_shared<platform::ui::TextField>();
    field->frame.set({0, 40, 300, 24});
    field->accessibilityIdentifier.set(identifier() + ".field");
    view->addSubview(label);
    view->addSubview(field);
    return view;
}

void TestPane::note(const std::string& what) { journal_.add(identifier() + " " + what); }

// The request is counted and journalled before the script is read, so held and refused requests
// show up too. Holding wins over the other settings: a held request ignores refuse and
// answerOffMain, and answer() decides the outcome.
void TestPane::request(const char* what, NavigationHandler handler) {
    ++requests_;
    note(std::string("asked ") + what);
    if (script_.holdAnswer) {
        std::lock_guard lock(mutex_);
        // There is one slot, so a second held request replaces the first, whose handler is then
        // never called.
        held_ = std::move(handler);
        return;
    }
    const bool proceed = !script_.refuse;
    if (script_.answerOffMain) {
        auto self = std::static_pointer_cast<TestPane>(weak_from_this().lock());
        // The thread holds a shared pointer so the pane lives until the handler returns. Because
        // of the join, the handler must not wait for the calling thread, or neither would go on.
        std::thread([self, handler = std::move(handler), proceed] { handler(*self, proceed); }).join();
        return;
    }
    handler(*this, proceed);
}

void TestPane::answer(bool proceed) {
    NavigationHandler handler;
    {
        std::lock_guard lock(mutex_);
        // The handler is taken out under the lock but called after it is released, since it may
        // lead to a new request on this pane, which would lock the same mutex. Clearing the slot
        // makes hasHeldAnswer() false at once.
        handler = std::move(held_);
        held_ = nullptr;
    }
    ASSERT_TRUE(handler) << identifier() << " holds no request";
    handler(*this, proceed);
}

bool TestPane::hasHeldAnswer() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(held_);
}

std::vector<std::string> TestPane::sidetripReturns() const {
    std::lock_guard lock(mutex_);
    return returns_;
}

void TestPane::returningFromSidetripTo(const std::string& identifier, bool forward) {
    {
        std::lock_guard lock(mutex_);
        returns_.push_back(identifier + (forward ? " forward" : " back"));
    }
    note("returning from " + identifier);
    // The hook is cleared before it runs, so it fires once and may itself install another for the
    // next return.
    if (auto hook = std::exchange(onReturn, nullptr)) hook();
}

void TestPane::stopSettingsApplicationUI() {
    note("stopSettingsApplicationUI");
    PelwickViewController::stopSettingsApplicationUI();
}

// The template is built once and kept, so repeated calls give the same view. Turning withTemplate
// off hides even a template already made.
std::shared_ptr<platform::ui::OnboardingTemplateView> TestPane::templateView() const {
    if (!script_.withTemplate) return PelwickViewController::templateView();
    if (!template_) {
        template_ = std::make_shared<platform::ui::OnboardingTemplateView>(identifier(), "A pane of the window tests.");
        template_->setContentView(const_cast<TestPane*>(this)->sharedView());
    }
    return template_;
}

bool TestPane::keyDown(const platform::ui::Event& event) {
    // 27 is the Escape character. Other keys are reported as not handled, which leaves them to the
    // rest of the responder chain.
    if (event.firstCharacterUnit() != 27) return false;
    ++escapes_;
    return true;
}

void TestPane::toggleNarrexTraining(platform::ui::Responder&) {
    ++narrexToggles_;
    note("toggleNarrexTraining");
}

// MARK: - Test items

std::string paneIdentifier(HXFlowItemKind kind) {
    if (kind == HXFlowItemKind::Country) return PelwickWindowController::kCountryPaneIdentifier;
    return std::string(rawValue(kind));
}

class TestFlowItem : public HXFlowItem {
public:
    TestFlowItem(TestWorld& world, HXFlowItemKind kind) : world_(world), kind_(kind) {}

    std::shared_ptr<PelwickViewController> viewController() override { return world_.pane(kind_); }
    bool allowsNavigatingBack() const override { return world_.script(kind_).allowsNavigatingBack; }
    void needsToRun(NeedsToRunReply reply) override {
        // Works on a copy, so the values used for this answer stay the same if the test edits the
        // script meanwhile.
        const ItemScript script = world_.script(kind_);
        // A held question ignores the script's needsToRun; the value given to releaseNeedsToRun()
        // is the answer.
        if (script.holdNeedsToRun) return world_.heldNeedsToRun_.hold(kind_, std::move(reply));
        reply(script.needsToRun);
    }
    void flowItemCompleted(PelwickWindowControllerNavigationType type, CompletionReply reply) override {
        world_.journal().add(fmt::format("completed {} with type {}", kind_, static_cast<int>(type)));
        const ItemScript script = world_.script(kind_);
        {
            // Counted and kept in one step, so a test sees both or neither.
            std::lock_guard lock(world_.mutex_);
            ++world_.completions_[kind_];
            if (script.holdCompletion) return world_.held_.hold(kind_, std::move(reply));
        }
        // Sent after the lock is gone, because the reply may come back into the world, and this
        // mutex cannot be locked twice by one thread.
        reply(script.action.value_or(defaultFlowCompletionAction(type)));
    }

private:
    TestWorld& world_;
    HXFlowItemKind kind_;
};

TestWorld::TestWorld(Journal& journal) : journal_(journal), registry_(std::make_shared<HXFlowItemRegistry>()) {}

void TestWorld::registerKinds(const std::vector<HXFlowItemKind>& kinds) {
    for (auto kind : kinds) {
        HXFlowItemDescriptor descriptor;
        descriptor.kind = kind;
        descriptor.supportedPrimaryTypes = {HXPrimaryType::Pelwick, HXPrimaryType::MiniDrummet};
        descriptor.supportedSecondaryTypes = {HXSecondaryType::None};
        descriptor.make = [this, kind](const std::shared_ptr<SetupStateManager>&) -> std::shared_ptr<HXFlowItem> {
            return std::make_shared<TestFlowItem>(*this, kind);
        };
        registry_->registerDescriptor(std::move(descriptor));
    }
}

ItemScript& TestWorld::script(HXFlowItemKind kind) {
    std::lock_guard lock(mutex_);
    // A kind asked for the first time gets a default script. The reference stays valid when other
    // kinds are added, since std::map does not move its entries.
    return scripts_[kind];
}

std::shared_ptr<TestPane> TestWorld::pane(HXFlowItemKind kind) {
    {
        std::lock_guard lock(mutex_);
        if (auto it = panes_.find(kind); it != panes_.end()) return it->second;
    }
    // Built with the lock released, so two threads asking at once could each make a pane; hence
    // the single-thread rule for this method.
    auto pane = std::make_shared<TestPane>(paneIdentifier(kind), journal_);
    {
        std::lock_guard lock(mutex_);
        panes_[kind] = pane;
    }
    return pane;
}

std::shared_ptr<TestPane> TestWorld::paneIfMade(HXFlowItemKind kind) {
    std::lock_guard lock(mutex_);
    auto it = panes_.find(kind);
    return it == panes_.end() ? nullptr : it->second;
}

void TestWorld::releaseCompletion(HXFlowItemKind kind, PelwickWindowControllerFlowCompletionAction action) {
    auto reply = held_.take(kind);
    ASSERT_TRUE(reply) << "no kept completion for " << rawValue(kind);
    // The join means the reply has returned when this does, but work it queued for the main run
    // loop still has to be pumped.
    std::thread([reply, action] { reply(action); }).join();
}

bool TestWorld::hasHeldCompletion(HXFlowItemKind kind) { return held_.has(kind); }

void TestWorld::releaseNeedsToRun(HXFlowItemKind kind, bool needsToRun) {
    std::function<void(bool)> reply;
    {
        // Later asks are answered at once.
        std::lock_guard lock(mutex_);
        // Only the kept question gets the caller's value. Later ones get the script's own, so
        // after releasing with false an unchanged script still answers true.
        reply = heldNeedsToRun_.take(kind);
        scripts_[kind].holdNeedsToRun = false;
    }
    ASSERT_TRUE(reply) << "no kept needsToRun for " << rawValue(kind);
    std::thread([reply, needsToRun] { reply(needsToRun); }).join();
}

bool TestWorld::hasHeldNeedsToRun(HXFlowItemKind kind) { return heldNeedsToRun_.has(kind); }

std::size_t TestWorld::completions(HXFlowItemKind kind) const {
    std::lock_guard lock(mutex_);
    // Looked up with find so that asking about a kind that never completed gives 0 without adding
    // an entry.
    auto it = completions_.find(kind);
    return it == completions_.end() ? 0 : it->second;
}

// MARK: - Fixture

testing_support::FakeNeighbours WindowTest::windowNeighbours() {
    testing_support::FakeNeighbours neighbours;
    neighbours.autoAdvance = std::make_shared<FakeAutoAdvance>();
    neighbours.analytics = std::make_shared<FakeAnalytics>();
    return neighbours;
}

WindowTest::WindowTest() {
    // A growing journal tells the harness that something is still happening, which is how settle()
    // knows to go on waiting.
    harness.activity = [this] { return journal.events().size(); };
    driver.app().setDelegate(appDelegate);
}

WindowTest::~WindowTest() {
    // The items and panes of this world go before the world does.
    settle();
    // The harness is declared before the journal and so outlives it; the callback must not be left
    // pointing at a journal that is gone.
    harness.activity = nullptr;
    // These names are references into the harness, so resetting them empties the harness's own
    // pointers. Otherwise the objects would live until the harness is destroyed, after the world
    // they use.
    controller.reset();
    flow.reset();
    state.reset();
    // Runs what is still queued while the world exists, since such work may hold the last
    // references to items or panes.
    platform::RunLoop::main().runUntilIdle();
}

void WindowTest::start(const std::vector<HXFlowItemKind>& kinds, HXPrimaryType primary, bool waitForFirstPane) {
    world.registerKinds(kinds);
    const bool started = harness.start(world.registry(), {primary, HXSecondaryType::None, 501},
                                       waitForFirstPane && !kinds.empty());
    // A fatal check ends only this function, so the calling test goes on after a failed start.
    ASSERT_TRUE(started) << "no first pane was shown";
}

platform::ui::Button& WindowTest::button(const char* identifier) {
    auto& container = *controller->containerView();
    const std::string id = identifier;
    if (id == "Next Button") return container.primaryButton();
    if (id == "Previous Button") return container.backButton();
    if (id == "Alternate Button") return container.secondaryButton();
    // Any other identifier ends up here, so a misspelt name gives the Cancel button and not an
    // error.
    return container.cancelButton();
}

}  // namespace windowtest
