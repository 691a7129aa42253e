// A setup-style window built from the toolkit alone and shown through the Qt
// presenter, for checks made from outside the process through the
// accessibility bus (check_accessibility.py beside it).
//
//   accessible_pane [--pane controls|keyboard] [--quit-after SECONDS]
//
// "controls": an onboarding template pane with two text fields, a secure
// field, a checkbox, a radio group, a pop-up, a table and a progress bar
// above the four buttons (Back disabled); "Set Up Later" opens an alert.
// "keyboard": two text fields and a checkbox above the four buttons.
//
// It prints "ready" once the window is shown, and one line for each change
// the toolkit's controls report, so a checker can see that an edit made
// through the bus reached the control. A secure field's content is never
// printed, only its length. It quits by itself after --quit-after (120 s).

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Subscription.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/PopUpButton.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/RadioGroup.h"
#include "platform/ui/controls/ScrollView.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "platform/ui/qt/QtSession.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace platform::ui;

namespace {

// Builds a window of toolkit controls, turns each change they report into a line on standard
// output, and runs the Qt event loop until a delayed quit. An edit made from outside reaches a
// control, whose signal or action calls a small block that prints the new state. The application
// and session are created before the pane, and "ready" is printed only after the window has been
// shown and the session updated. The pane owns the controls and subscriptions, so it has to
// outlive the event loop.
void report(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    // Standard output is normally buffered in blocks when it goes to a pipe, so without this a
    // checker waiting for "ready" could see nothing until the process ends.
    std::fflush(stdout);
}

// Says that it can become key whatever its style. The pane creates it borderless and then asks it
// to become key, so that typing has a window to go to.
class KeyableWindow : public Window {
public:
    using Window::Window;
    bool canBecomeKey() const override { return true; }
};

// One object is both data source and delegate of the table, so the row count, the cell text and
// the printed name come from the same list. A row outside the list throws from at().
class Networks : public TableDataSource, public TableDelegate {
public:
    long numberOfRows(TableView&) override { return static_cast<long>(names_.size()); }
    platform::Value objectValue(TableView&, const TableColumn*, long row) override { return names_.at(row); }
    void selectionDidChange(TableView& table) override {
        // A negative row means that nothing is selected and is printed as "none"; it must not
        // reach at().
        const long row = table.selectedRow();
        report(fmt::format("Networks: {}", row >= 0 ? names_.at(row) : std::string("none")));
    }

private:
    std::vector<std::string> names_ = {"Home", "Office", "Library"};
};

class Pane {
public:
    Pane(bool allControls) : allControls_(allControls) {}

    void show() {
        window_ = std::make_shared<KeyableWindow>(Rect{0, 0, 820, 680}, Borderless);
        window_->title.set("Create an Account");
        window_->level.set(10);
        container_ = std::make_shared<OnboardingTemplateContainer>("Continue", "Set Up Later", "Cancel");
        auto content = window_->sharedContentView();
        auto root = container_->sharedView();
        content->addSubview(root);
        LayoutConstraint::activate(edgesPinned(root, content));

        pane_ = std::make_shared<OnboardingTemplateView>("Create an Account",
                                                         "Fill in your name and choose a password.");
        pane_->setContentView(makeFields());
        container_->showTemplateView(pane_);
        connectButtons();

        window_->layoutIfNeeded();
        window_->center();
        window_->makeKeyAndOrderFront();
        // Typing starts in the full name field. The field is created in makeFields, so this has to
        // come after the content view is set.
        window_->makeFirstResponder(fullName_.get());
    }

private:
    // Creates the controls in the order they are stacked and connects their reports along the way.
    // In the keyboard pane the members for the password, radio group, pop-up, table and progress
    // bar stay null.
    std::shared_ptr<View> makeFields() {
        auto stack = std::make_shared<StackView>(Orientation::Vertical);
        stack->spacing.set(8);
        stack->alignment.set(StackAlignment::Leading);

        fullName_ = std::make_shared<TextField>();
        fullName_->placeholder.set("Full Name");
        watch(*fullName_, "Full Name");
        stack->addArrangedSubview(fullName_);

        accountName_ = std::make_shared<TextField>();
        accountName_->placeholder.set("Account Name");
        watch(*accountName_, "Account Name");
        stack->addArrangedSubview(accountName_);

        if (allControls_) {
            password_ = std::make_shared<SecureTextField>();
            password_->placeholder.set("Password");
            // The block holds a plain pointer because a shared one, kept by the field's own
            // signal, would make the field own itself. The pane keeps the field alive for as long
            // as the subscription.
            auto* password = password_.get();
            subscriptions_.push_back(password_->textDidChange.connect(
                [password] { report(fmt::format("Password: {} characters", password->length())); }));
            stack->addArrangedSubview(password_);
        }

        remoteLogin_ = Button::checkbox("Allow remote login", [](Control& sender) {
            auto& box = static_cast<Button&>(sender);
            report(fmt::format("Allow remote login: {}", box.state() == ControlState::On ? "on" : "off"));
        });
        stack->addArrangedSubview(remoteLogin_);

        if (allControls_) {
            appearance_ = std::make_shared<RadioGroup>(std::vector<std::string>{"Light", "Dark"});
            appearance_->accessibilityLabel.set("Appearance");
            // Set before the observer is attached, so this assignment does not itself print a line
            // as if someone had made a choice.
            appearance_->selectedIndex.set(0);
            subscriptions_.push_back(appearance_->selectedIndex.observe(
                [](const long& index) { report(fmt::format("Appearance: {}", index == 0 ? "Light" : "Dark")); }));
            stack->addArrangedSubview(appearance_);

            language_ = std::make_shared<PopUpButton>(std::vector<std::string>{"English", "Français", "Deutsch"});
            language_->accessibilityLabel.set("Language");
            auto* language = language_.get();
            // The title is looked up when the change arrives, so the index passed in is not
            // needed.
            subscriptions_.push_back(language_->selectedIndex.observe(
                [language](const long&) { report("Language: " + language->titleOfSelectedItem()); }));
            stack->addArrangedSubview(language_);

            table_ = std::make_shared<TableView>();
            table_->accessibilityLabel.set("Networks");
            // The source has to be in place before reloadData, which then finds three rows. The
            // pane holds its own reference to it, so it lives as long as the table does.
            table_->setDataSource(networks_);
            table_->setDelegate(networks_);
            table_->reloadData();
            auto scroll = std::make_shared<ScrollView>();
            scroll->setDocumentView(table_);
            scroll->heightAnchor().equalTo(90.0)->setActive(true);
            scroll->widthAnchor().equalTo(300.0)->setActive(true);
            stack->addArrangedSubview(scroll);

            progress_ = std::make_shared<ProgressIndicator>(ProgressStyle::Bar);
            // A determinate bar from 0 to 100 at 40 gives the accessibility bus a definite value
            // to read, 40 per cent of the range.
            progress_->indeterminate.set(false);
            progress_->minValue.set(0);
            progress_->maxValue.set(100);
            progress_->doubleValue.set(40);
            progress_->accessibilityLabel.set("Copying");
            progress_->widthAnchor().equalTo(300.0)->setActive(true);
            stack->addArrangedSubview(progress_);
        }
        return stack;
    }

    // The name is copied into the block because the string built for the call is gone once this
    // returns. The field is held by a plain pointer, so it must be one that the pane keeps.
    void watch(TextField& field, const std::string& name) {
        auto* f = &field;
        subscriptions_.push_back(
            field.textDidChange.connect([f, name] { report(fmt::format("{}: {}", name, f->stringValue())); }));
    }

    void connectButtons() {
        container_->primaryButton().setAction([](Control&) { report("pressed Continue"); });
        container_->cancelButton().setAction([](Control&) { report("pressed Cancel"); });
        container_->backButton().setAction([](Control&) { report("pressed Back"); });
        // Back is disabled in the controls pane, which gives the checker a disabled button to
        // find, and enabled in the keyboard pane.
        container_->backButton().enabled.set(!allControls_);
        // The block captures the pane itself, so the button must not be pressed after the pane is
        // gone.
        container_->secondaryButton().setAction([this](Control&) {
            report("pressed Set Up Later");
            if (allControls_) showAlert();
        });
    }

    void showAlert() {
        // Held in a member because this function returns while the sheet is still open. Another
        // press replaces it with a new alert.
        alert_ = std::make_shared<Alert>();
        alert_->setMessageText("Skip Account Creation?");
        alert_->setInformativeText("You can create an account later in Settings.");
        alert_->addButton("Skip");
        alert_->addButton("Don\u2019t Skip");
        alert_->beginSheetModal(*window_, [](long response) {
            // The first button added is "Skip". Every other response, not only the second button,
            // is printed as "Don't Skip".
            report(response == ModalResponse::AlertFirstButton ? "alert: Skip" : "alert: Don\u2019t Skip");
        });
    }

    bool allControls_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<OnboardingTemplateContainer> container_;
    std::shared_ptr<OnboardingTemplateView> pane_;
    std::shared_ptr<TextField> fullName_;
    std::shared_ptr<TextField> accountName_;
    std::shared_ptr<SecureTextField> password_;
    std::shared_ptr<Button> remoteLogin_;
    std::shared_ptr<RadioGroup> appearance_;
    std::shared_ptr<PopUpButton> language_;
    std::shared_ptr<TableView> table_;
    std::shared_ptr<ProgressIndicator> progress_;
    std::shared_ptr<Networks> networks_ = std::make_shared<Networks>();
    std::shared_ptr<Alert> alert_;
    // Declared last and so destroyed first: the blocks hold plain pointers to the controls above,
    // and the subscriptions go before those controls do.
    std::vector<Subscription> subscriptions_;
};

}  // namespace

int main(int argc, char** argv) {
    bool allControls = true;
    long quitAfter = 120;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Any pane name other than "keyboard" selects the full set. An option that comes last
        // without its value is ignored, as is an unknown one.
        if (arg == "--pane" && i + 1 < argc) allControls = std::string(argv[++i]) != "keyboard";
        else if (arg == "--quit-after" && i + 1 < argc) quitAfter = std::strtol(argv[++i], nullptr, 10);
    }
    platform::RunLoop::main();
    Application app;
    qt::QtSession session(argc, argv, app);
    // Locals are destroyed in reverse order, so the pane and its controls go before the session
    // and the application they were shown through.
    Pane pane(allControls);
    pane.show();
    session.update();
    report("ready");
    // Queued before the event loop starts, and counted from here, not from the start of the
    // process. The block refers to the session, which lives until exec has returned.
    platform::DispatchQueue::main()->asyncAfter(std::chrono::seconds(quitAfter), [&session] { session.quit(0); });
    return session.exec();
}
