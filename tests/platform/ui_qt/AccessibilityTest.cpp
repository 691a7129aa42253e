// What a screen reader and a keyboard get from the real Qt widgets the
// presenter makes: roles, names, states and values read through Qt's
// accessibility interface, edits made through it, the Tab order, Return and
// Escape, and the announcements of focus and alerts.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Window.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/CollectionView.h"
#include "platform/ui/controls/OutlineView.h"
#include "platform/ui/controls/PopUpButton.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/RadioGroup.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/controls/TextView.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "platform/ui/qt/QtConvert.h"
#include "platform/ui/qt/QtPresenter.h"
#include "platform/ui/testing/UITestDriver.h"
#include "platform/ui_qt/PresentedTemplate.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace platform::ui::qt {
namespace {

// A setup window showing a template pane with a form: a caption bound to a
// name field, a password field and a checkbox, above the four buttons.
struct TemplateWindow : PresentedTemplate {
    std::shared_ptr<View> form = std::make_shared<View>();
    std::shared_ptr<TextField> caption = TextField::label("Full name");
    std::shared_ptr<TextField> name = std::make_shared<TextField>();
    std::shared_ptr<SecureTextField> password = std::make_shared<SecureTextField>();
    std::shared_ptr<Button> remember = Button::checkbox("Share usage data");
    // Accessible names of the pressed buttons in order, filled by the actions set in SetUp.
    std::vector<std::string> pressed;

    // Builds the toolkit side first and calls the presenter's update last, because the tests look
    // up Qt widgets that stand for these views. A test that adds or changes a view afterwards
    // calls update again before it reads the result.
    void SetUp() override {
        window->title.set("Setup");
        auto content = window->sharedContentView();
        content->addSubview(container->sharedView());
        LayoutConstraint::activate(edgesPinned(container->sharedView(), content));
        add(caption, "caption", {0, 0, 100, 24});
        add(name, "name", {110, 0, 300, 24});
        // The field has no label of its own and takes its accessible name from the caption, while
        // the password field below gets its name from its placeholder.
        name->setAccessibilityTitleElement(caption);
        add(password, "password", {110, 40, 300, 24});
        password->placeholder.set("Password");
        add(remember, "remember", {110, 80, 300, 20});
        pane->setContentView(form);
        container->showTemplateView(pane);
        // The back button must be shown explicitly to take part in the Tab order and in the key
        // tests.
        container->backButton().hidden.set(false);
        // The template's buttons get recording actions, so a test can compare what was pressed
        // with names such as "Continue" or "Cancel".
        for (Button* b : {&container->primaryButton(), &container->secondaryButton(), &container->cancelButton(),
                          &container->backButton()})
            b->setAction([this](Control& c) { pressed.push_back(c.accessibilityName()); });
        window->center();
        window->makeKeyAndOrderFront();
        presenter->update();
    }
    // Gives a view the identifier that accessible(), widget() and driver.find() use to look it up,
    // then places it in the form. The frame is in the form's coordinates. The caller's presenter
    // update comes afterwards.
    void add(const std::shared_ptr<View>& v, const char* id, Rect frame) {
        v->accessibilityIdentifier.set(id);
        v->frame.set(frame);
        form->addSubview(v);
    }
    QWidget* topLevel() { return presenter->widgetFor(*window); }
    // A key as the person types it: to the widget with the focus.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}, QWidget* in = nullptr) {
        // Another top-level widget can be passed in, which the sheet test needs because the sheet
        // has a widget apart from the window's.
        QWidget* top = in ? in : topLevel();
        // Without a focused child the key goes to the top-level widget itself, as happens for the
        // first Tab after the focus was cleared.
        QWidget* target = top->focusWidget() ? top->focusWidget() : top;
        QKeyEvent press(QEvent::KeyPress, k, modifiers, text);
        // The stamp grows with each press, so two keys sent through this helper do not carry the
        // same time.
        press.setTimestamp(++stamp);
        // sendEvent delivers before it returns, so the event can live on the stack and the update
        // that follows already sees its effect.
        QApplication::sendEvent(target, &press);
        presenter->update();
    }
    // The identifier of the focused view, checked against Qt's focus.
    std::string focused() {
        // The first responder need not be a view; the cast then gives null and the answer is an
        // empty identifier.
        auto* v = dynamic_cast<View*>(window->firstResponder());
        if (!v) return {};
        // Toolkit focus and Qt focus are kept separately, so both are compared here, together with
        // the focused state that accessibility reports. A mismatch fails the test but the
        // identifier is still returned.
        EXPECT_EQ(topLevel()->focusWidget(), presenter->widgetFor(*v)) << v->accessibilityIdentifier();
        EXPECT_TRUE(accessible(v->accessibilityIdentifier())->state().focused);
        return v->accessibilityIdentifier();
    }
    quint64 stamp = 5000;
};

TEST_F(TemplateWindow, EachControlHasTheRoleNameAndStateAScreenReaderExpects) {
    auto group = std::make_shared<RadioGroup>(std::vector<std::string>{"Daily", "Weekly"});
    group->accessibilityLabel.set("Updates");
    add(group, "updates", {420, 0, 200, 60});
    // Index 1 is "Weekly", which becomes the value of the group and the checked radio button in
    // the cases below.
    group->choose(1);
    auto table = std::make_shared<TableView>();
    auto rows = std::make_shared<Rows>();
    table->setDataSource(rows);
    table->reloadData();
    table->accessibilityLabel.set("Countries");
    add(table, "countries", {420, 80, 200, 72});
    table->selectRow(1);
    auto language = std::make_shared<PopUpButton>(std::vector<std::string>{"English", "Deutsch"});
    // No accessibility label is set, so the pop-up is expected to be named by its chosen title,
    // "English".
    add(language, "language", {420, 160, 150, 24});
    language->selectedIndex.set(0);
    auto progress = std::make_shared<ProgressIndicator>(ProgressStyle::Bar);
    progress->indeterminate.set(false);
    progress->doubleValue.set(40);
    add(progress, "progress", {420, 200, 150, 10});
    name->stringValue.set("Ada");
    // The click turns the checkbox on. The toggle near the end of the test relies on this and
    // expects it to go back to off.
    remember->performClick();
    // The controls were added and changed after SetUp's update, so another one is needed before
    // their widgets can be read.
    presenter->update();

    struct Case {
        // What accessible() searches by: the identifiers passed to add() for the form's controls,
        // but the titles for the two radio buttons.
        std::string query;
        QAccessible::Role role;
        std::string name;
        std::string value;
        // Cases that leave out the trailing flags get false, and the loop then checks that the
        // state is really off.
        bool checked = false;
        bool isDefault = false;
        bool selected = false;
    };
    const std::vector<Case> cases = {
        {"OnboardingTitle", QAccessible::Heading, "Create an Account", ""},
        {"OnboardingBody", QAccessible::StaticText, "Fill in your details.", ""},
        {"OnboardingPrimaryButton", QAccessible::Button, "Continue", "", false, true},
        {"OnboardingSecondaryButton", QAccessible::Button, "Later", ""},
        {"OnboardingCancelButton", QAccessible::Button, "Cancel", ""},
        {"OnboardingBackButton", QAccessible::Button, "Back", ""},
        {"name", QAccessible::EditableText, "Full name", "Ada"},
        {"password", QAccessible::EditableText, "Password", ""},
        {"remember", QAccessible::CheckBox, "Share usage data", "1", true},
        {"updates", QAccessible::Grouping, "Updates", "Weekly"},
        {"Weekly", QAccessible::RadioButton, "Weekly", "1", true},
        {"Daily", QAccessible::RadioButton, "Daily", "0", false},
        {"countries", QAccessible::Table, "Countries", ""},
        {"language", QAccessible::ComboBox, "English", "English"},
        {"progress", QAccessible::ProgressBar, "", "40%"},
        {"OnboardingSpinner", QAccessible::Animation, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        QAccessibleInterface* a = accessible(c.query);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), c.role);
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(), c.name);
        // A case without a value skips this check instead of demanding an empty one.
        if (!c.value.empty()) {
            EXPECT_EQ(a->text(QAccessible::Value).toStdString(), c.value);
        }
        EXPECT_EQ(a->state().checked, c.checked);
        EXPECT_EQ(a->state().defaultButton, c.isDefault);
    }
    // Rows read as their cells and show the selection; a press selects.
    struct RowCase {
        long row;
        bool selected;
    };
    // Row 1 was selected above, so it alone of these two must report the selection.
    for (const RowCase c : {RowCase{0, false}, RowCase{1, true}}) {
        // The path runs from the table's row view to the Qt widget made for it, and from there to
        // the accessible interface.
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(presenter->widgetFor(*table->rowView(c.row)));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::Row);
        EXPECT_EQ(row->text(QAccessible::Name).toStdString(), "Row " + std::to_string(c.row));
        EXPECT_TRUE(row->state().selectable);
        EXPECT_EQ(row->state().selected, c.selected);
    }
    // Pressing row 2 through accessibility must move the toolkit's own selection, not just the
    // state that Qt reports.
    QAccessible::queryAccessibleInterface(presenter->widgetFor(*table->rowView(2)))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(table->selectedRow(), 2);
    // A progress bar gives its value as a number.
    QAccessibleValueInterface* value = accessible("progress")->valueInterface();
    ASSERT_NE(value, nullptr);
    // The text value was "40%"; the value interface gives the bare number 40 with 100 as its
    // maximum.
    EXPECT_EQ(value->currentValue().toDouble(), 40);
    EXPECT_EQ(value->maximumValue().toDouble(), 100);
    // The caption labels the field; the checkbox toggles through its action.
    const auto labelled = accessible("name")->relations(QAccessible::Labelled);
    ASSERT_EQ(labelled.size(), 1);
    EXPECT_EQ(labelled[0].first->object(), widget("caption"));
    accessible("remember")->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // The checkbox was on from the earlier click, so one toggle through accessibility leaves it
    // off.
    EXPECT_EQ(remember->state(), ControlState::Off);
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(topLevel());
    EXPECT_EQ(top->role(), QAccessible::Window);
    EXPECT_EQ(top->text(QAccessible::Name).toStdString(), "Setup");
}

// A bar that cannot yet tell how far the work is stays a named progress bar:
// busy, its value at its minimum, until it is determinate and reads its value.
TEST_F(TemplateWindow, AnIndeterminateBarIsABusyProgressBarWithItsName) {
    auto bar = std::make_shared<ProgressIndicator>(ProgressStyle::Bar);
    bar->accessibilityLabel.set("Transfer progress");
    // The bar has a value of 30 while it is indeterminate, so the first case can show that this
    // value is held back from accessibility.
    bar->indeterminate.set(true);
    bar->doubleValue.set(30);
    bar->startAnimation();
    add(bar, "bar", {420, 200, 150, 10});
    presenter->update();

    struct Case {
        const char* what;
        bool indeterminate;
        // What is set on the bar, as against read below, which is what accessibility should report
        // for it.
        double value;
        bool busy;
        double read;
    };
    // The cases share one bar, so their order matters. The last one goes back to indeterminate
    // with 40 still set and must read 0, which shows that the number from the determinate phase
    // does not linger.
    for (const Case c : {Case{"indeterminate", true, 30, true, 0}, Case{"determinate", false, 40, false, 40},
                         Case{"indeterminate again", true, 40, true, 0}}) {
        SCOPED_TRACE(c.what);
        bar->indeterminate.set(c.indeterminate);
        bar->doubleValue.set(c.value);
        presenter->update();
        // Looked up again after each update instead of being kept from the case before.
        QAccessibleInterface* a = accessible("bar");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::ProgressBar);
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(), "Transfer progress");
        EXPECT_FALSE(a->state().invisible);
        EXPECT_EQ(a->state().busy, c.busy);
        QAccessibleValueInterface* value = a->valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->currentValue().toDouble(), c.read);
        EXPECT_EQ(value->minimumValue().toDouble(), 0);
        EXPECT_EQ(value->maximumValue().toDouble(), 100);
        // The widget itself must stay on show too, besides the accessible state that says it is
        // not invisible.
        EXPECT_TRUE(widget("bar")->isVisible());
    }
}

// Items of a grid in a column: each item view names its source and state.
struct Sources : CollectionDataSource {
    // The section argument is ignored, so the answer is three items whichever section is asked
    // about.
    long numberOfItems(CollectionView&, long) override { return 3; }
    // Builds a new view on each call. Two texts are involved: the item's accessibility label with
    // the state, such as "Source 1, ready", and the visible label inside it with the bare name
    // "Source 1".
    std::shared_ptr<View> itemView(CollectionView&, IndexPath p) override {
        auto item = std::make_shared<View>();
        // Makes the plain view an element of its own, so that it is read by its label.
        item->accessibilityElement.set(true);
        item->accessibilityLabel.set("Source " + std::to_string(p.item) + ", ready");
        auto name = TextField::label("Source " + std::to_string(p.item));
        item->addSubview(name);
        // The label spans the item's width and is centred vertically. The drawing check later
        // relies on this when it scans the middle line of a cell.
        LayoutConstraint::activate({name->leadingAnchor().equalTo(item->leadingAnchor()),
                                    name->trailingAnchor().equalTo(item->trailingAnchor()),
                                    name->centerYAnchor().equalTo(item->centerYAnchor())});
        return item;
    }
};

TEST_F(TemplateWindow, AGridsItemsAreDrawnAndReadWithTheirNames) {
    auto column = std::make_shared<StackView>();
    // Fill stretches the grid across the column, which is 600 wide, so three items fit in one row.
    column->alignment.set(StackAlignment::Fill);
    auto grid = std::make_shared<CollectionView>();
    auto sources = std::make_shared<Sources>();
    grid->setDataSource(sources);
    grid->itemSize.set({120, 90});
    // The column takes the grid's height from this constraint, since the grid is given no frame
    // here.
    grid->heightAnchor().equalTo(190)->setActive(true);
    grid->accessibilityIdentifier.set("grid");
    column->addArrangedSubview(TextField::wrappingLabel("Choose a source."));
    column->addArrangedSubview(grid);
    // Filled before it is shown, and again once it is (the sources arrive later).
    grid->reloadData();
    add(column, "column", {0, 120, 600, 300});
    presenter->update();
    // The second reload comes after the grid has been presented. Views fetched before it may be
    // replaced, so the loop below asks the grid for its cells and items only afterwards.
    grid->reloadData();
    presenter->update();
    for (long i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        View* cellView = grid->cell({0, i});
        QWidget* cell = presenter->widgetFor(*cellView);
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(cell->isVisible());
        // Cells are 120 wide and start every 128, which leaves a gap of 8: the three begin at x 0,
        // 128 and 256, and the last ends at 376, still in the first row.
        EXPECT_EQ(cell->geometry(), QRect(static_cast<int>(i) * 128, 0, 120, 90));
        // The first subview of an item is the name label that Sources put there.
        QWidget* name = presenter->widgetFor(*grid->itemView({0, i})->subviews().front());
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(name->isVisible());
        // A widget can count as visible and still have no size, so width and height are checked as
        // well.
        EXPECT_GT(name->width(), 0);
        EXPECT_GT(name->height(), 0);
        // The item is read with its state, and is shown.
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(presenter->widgetFor(*grid->itemView({0, i})));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(QAccessible::Name).toStdString(), "Source " + std::to_string(i) + ", ready");
        EXPECT_FALSE(item->state().invisible);
    }
    // Its name is drawn in the window's picture.
    const QImage picture = presenter->grabWindow(*window);
    // Window coordinates are needed here because the picture covers the whole window, not the
    // grid.
    const Rect cell = grid->cell({0, 1})->frameInWindow();
    bool drawn = false;
    // One pixel in from the corner is taken as plain background, since the label sits at
    // mid-height.
    const QRgb background = picture.pixel(static_cast<int>(cell.minX()) + 1, static_cast<int>(cell.minY()) + 1);
    // Scans the middle line from the left edge up to, but not including, the right edge. One pixel
    // that differs from the background is enough to count the name as drawn, so the test does not
    // depend on a font's exact shapes.
    for (int x = static_cast<int>(cell.minX()); x < static_cast<int>(cell.maxX()); ++x)
        drawn = drawn || picture.pixel(x, static_cast<int>(cell.midY())) != background;
    EXPECT_TRUE(drawn);
}

TEST_F(TemplateWindow, AListWithTheFocusShowsIt) {
    auto table = std::make_shared<TableView>();
    auto rows = std::make_shared<Rows>();
    table->setDataSource(rows);
    table->reloadData();
    add(table, "countries", {420, 80, 200, 72});
    presenter->update();
    // The accent colour is resolved for the window's current appearance, because a system colour
    // may differ between light and dark.
    const QRgb accent = toQColor(Color::system(SystemColor::ControlAccent), window->effectiveAppearance()).rgb();
    // Samples the pixel two to the left of the table at half its height, outside the table's own
    // frame, where the focus ring is drawn. The alpha bits are forced on so that the value
    // compares with the opaque accent. It grabs a new picture on each call.
    auto edge = [&] {
        const Rect f = table->frameInWindow();
        return presenter->grabWindow(*window).pixel(static_cast<int>(f.minX()) - 2, static_cast<int>(f.midY())) | 0xff000000u;
    };
    EXPECT_NE(edge(), accent);
    window->makeFirstResponder(table.get());
    presenter->update();
    EXPECT_EQ(edge(), accent);
    // Tab moves the focus on from the table, so the ring must go. The helper has already updated
    // the presenter when the next picture is taken.
    key(Qt::Key_Tab);
    EXPECT_NE(edge(), accent);
}

TEST_F(TemplateWindow, APopUpOpensOnItsChosenItemAndTheKeyboardChooses) {
    auto language = std::make_shared<PopUpButton>(std::vector<std::string>{"English", "Deutsch", "Italiano"});
    // The choice starts in the middle of the list, so opening on the chosen item can be told apart
    // from opening on the first.
    language->selectedIndex.set(1);
    add(language, "language", {420, 0, 150, 24});
    presenter->update();
    // The pop-up is opened as a screen reader would do it, by the press action.
    accessible("language")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    presenter->update();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->activeAction(), nullptr);
    EXPECT_EQ(menu->activeAction()->text().toStdString(), "Deutsch");
    // The menu is a popup widget apart from the window, so keys are sent to it directly and not
    // through key(), which aims at the focused widget of the window.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(menu, &down);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(menu, &enter);
    // Down moves from "Deutsch" to "Italiano" and Return takes it, which also closes the toolkit's
    // own menu.
    EXPECT_EQ(language->titleOfSelectedItem(), "Italiano");
    EXPECT_EQ(driver.app().openMenu(), nullptr);
}

// The menu's items are under the pop-up button, so a screen reader reaches
// them without the menu open; pressing one chooses it.
TEST_F(TemplateWindow, APopUpsItemsAreListItemsThatChooseWhenPressed) {
    auto language = std::make_shared<PopUpButton>(std::vector<std::string>{"English", "Deutsch", "Italiano"});
    language->selectedIndex.set(0);
    std::vector<std::string> sent;
    // Records the selected title at the time the action runs, so it also proves that the selection
    // changed first. The lambda captures the local pointer by reference, and the button therefore
    // does not hold a share of itself.
    language->setAction([&](Control&) { sent.push_back(language->titleOfSelectedItem()); });
    add(language, "language", {420, 0, 150, 24});
    presenter->update();
    QAccessibleInterface* combo = accessible("language");
    // The items are counted before the menu has been opened at all.
    ASSERT_EQ(combo->childCount(), 3);
    const std::vector<std::string> titles = {"English", "Deutsch", "Italiano"};
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* item = combo->child(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->text(QAccessible::Name).toStdString(), titles[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(item->state().selectable);
        EXPECT_EQ(item->state().selected, i == 0) << i;
        EXPECT_EQ(item->parent(), combo);
        // Parent, child and index must agree with one another, since a screen reader walks the
        // tree in both directions.
        EXPECT_EQ(combo->indexOfChild(item), i);
        EXPECT_EQ(combo->child(i), item) << "the same item each time";
    }

    combo->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    presenter->update();
    EXPECT_EQ(language->titleOfSelectedItem(), "Italiano");
    // Exactly one entry: the press chose the item and sent the action once.
    EXPECT_EQ(sent, std::vector<std::string>{"Italiano"});
    EXPECT_TRUE(combo->child(2)->state().selected);
    EXPECT_FALSE(combo->child(0)->state().selected);
    EXPECT_EQ(combo->text(QAccessible::Value).toStdString(), "Italiano");

    // Fewer items: the ones gone are no longer children, and pressing a
    // stale one does nothing.
    QAccessibleInterface* gone = combo->child(2);
    // The list shrinks from three items to one, so index 2 falls outside it: child() answers null
    // and indexOfChild() answers -1 for the old item.
    language->removeAllItems();
    language->addItem("English");
    presenter->update();
    EXPECT_EQ(combo->childCount(), 1);
    EXPECT_EQ(combo->child(2), nullptr);
    EXPECT_EQ(combo->indexOfChild(gone), -1);
    // The old interface can still be asked but says that it is no longer valid, and pressing it
    // must not send the action again.
    EXPECT_FALSE(gone->isValid());
    gone->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(sent.size(), 1u);
}

// A button's menu, once open, is a child of the application beside its
// windows, as a screen reader walking the application finds it; its items
// are menu items that choose when pressed. Closed, it is gone again.
TEST_F(TemplateWindow, AnOpenMenuIsReachedFromTheApplicationAndItsItemsChoose) {
    auto menu = std::make_shared<Menu>("Other Options");
    std::vector<std::string> chosen;
    menu->addItem("Use Different Accounts", [&](MenuItem&) { chosen.push_back("different"); });
    menu->addItem("Set Up Later", [&](MenuItem&) { chosen.push_back("later"); });
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(application, nullptr);
    // The number of children before the menu opens is the baseline for the counts while it is open
    // and after it closes.
    const int windows = application->childCount();

    // Finds the menu by its role among the application's children, skipping null ones, and answers
    // null when no menu is open. It walks the list anew on each call, so the same lambda serves
    // before, during and after.
    auto openMenu = [&]() -> QAccessibleInterface* {
        for (int i = 0; i < application->childCount(); ++i) {
            QAccessibleInterface* child = application->child(i);
            if (child && child->role() == QAccessible::PopupMenu) return child;
        }
        return nullptr;
    };
    EXPECT_EQ(openMenu(), nullptr);
    // popUp returns with the menu still open, which lets the test inspect it and press an item.
    menu->popUp(nullptr, Point{0, 20}, &container->secondaryButton());
    presenter->update();
    QAccessibleInterface* shown = openMenu();
    ASSERT_NE(shown, nullptr) << "the open menu is not among the application's children";
    EXPECT_EQ(application->childCount(), windows + 1);
    // The menu comes after the windows, so its index equals the number of children there were
    // before.
    EXPECT_EQ(application->indexOfChild(shown), windows);
    EXPECT_FALSE(shown->state().invisible);
    ASSERT_EQ(shown->childCount(), 2);
    QAccessibleInterface* later = shown->child(1);
    EXPECT_EQ(later->role(), QAccessible::MenuItem);
    EXPECT_EQ(later->text(QAccessible::Name).toStdString(), "Set Up Later");
    ASSERT_NE(later->actionInterface(), nullptr);
    later->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    presenter->update();
    // Only the pressed item's handler ran. The press also closed the menu, both for the
    // application object and in the accessible tree.
    EXPECT_EQ(chosen, std::vector<std::string>{"later"});
    EXPECT_EQ(driver.app().openMenu(), nullptr);
    EXPECT_EQ(openMenu(), nullptr);
    EXPECT_EQ(application->childCount(), windows);
}

// One continent with one country.
struct Atlas : OutlineDataSource {
    // Items are identified by the addresses of these two strings, so they must stay in place for
    // as long as the outline uses them.
    const std::string europe = "Europe", france = "France";
    // A null item stands for the root. The root has one child and so does Europe; France has none.
    long numberOfChildren(OutlineView&, OutlineItem item) override { return item == nullptr || item == &europe ? 1 : 0; }
    // The index is ignored because no item has more than one child: the root gives Europe and
    // Europe gives France.
    OutlineItem child(OutlineView&, long, OutlineItem item) override { return item ? &france : &europe; }
    bool isExpandable(OutlineView&, OutlineItem item) override { return item == &europe; }
    Value objectValue(OutlineView&, const TableColumn*, OutlineItem item) override {
        // The cast undoes the passing of string addresses as items; the item must not be null
        // here, unlike in the two functions that accept the root.
        return *static_cast<const std::string*>(item);
    }
};

TEST_F(TemplateWindow, OutlineRowsTellWhetherTheyOpen) {
    auto outline = std::make_shared<OutlineView>();
    auto atlas = std::make_shared<Atlas>();
    outline->setOutlineDataSource(atlas);
    outline->reloadData();
    add(outline, "atlas", {420, 0, 200, 100});
    presenter->update();
    // Looks the row up on each call, because expanding an item changes which rows exist.
    auto row = [&](long r) { return QAccessible::queryAccessibleInterface(presenter->widgetFor(*outline->rowView(r))); };
    EXPECT_EQ(accessible("atlas")->role(), QAccessible::Tree);
    EXPECT_TRUE(row(0)->state().expandable);
    EXPECT_TRUE(row(0)->state().collapsed);
    // Passes the same address that child() handed out, since that is how the outline knows the
    // item.
    outline->expandItem(&atlas->europe);
    presenter->update();
    EXPECT_TRUE(row(0)->state().expanded);
    // Row 1 exists only after the expansion. France has no children, so it must not claim that it
    // can open.
    EXPECT_FALSE(row(1)->state().expandable);
    EXPECT_EQ(row(1)->text(QAccessible::Name).toStdString(), "France");
}

TEST_F(TemplateWindow, APasswordFieldsTextIsNeverReadable) {
    // The secret is seven characters long, which is the number of characters and bullets expected
    // below.
    password->setSecret(Secret("hunter2"));
    presenter->update();
    QAccessibleInterface* a = accessible("password");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->state().passwordEdit);
    EXPECT_EQ(qobject_cast<QLineEdit*>(widget("password")), nullptr);  // no copy of the text in a Qt string
    // The texts a screen reader may ask for are searched for the start of the secret, so a partial
    // leak is found too.
    for (auto t : {QAccessible::Name, QAccessible::Value, QAccessible::Description, QAccessible::Help})
        EXPECT_EQ(a->text(t).toStdString().find("hunter"), std::string::npos);
    QAccessibleTextInterface* text = a->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), 7);
    // One bullet, U+2022, stands for each character, so the length can be read but not the
    // content.
    EXPECT_EQ(text->text(0, -1), QString(7, QChar(0x2022)));
    int start = 0, end = 0;
    // Reading by word goes through another function than reading a range, so the mask is checked
    // there as well.
    EXPECT_EQ(text->textAtOffset(2, QAccessible::WordBoundary, &start, &end).toStdString().find("hunter"), std::string::npos);
    EXPECT_EQ(text->selectionCount(), 0);

    // Typed and written through accessibility, the text reaches the secret only.
    int edits = 0;
    auto sub = password->textDidChange.connect([&] { ++edits; });
    window->makeFirstResponder(password.get());
    presenter->update();
    // The typed letter goes to the end and makes "hunter2x".
    key(Qt::Key_X, Qt::NoModifier, "x");
    // Offsets count characters, not bytes: é takes two bytes in UTF-8 but one position. It goes in
    // after the h, and deleting positions 0 to 2 then removes exactly "hé" and leaves "unter2x".
    a->editableTextInterface()->insertText(1, "é");
    EXPECT_EQ(password->secret().reveal(), "héunter2x");
    a->editableTextInterface()->deleteText(0, 2);
    EXPECT_EQ(password->secret().reveal(), "unter2x");
    // One notice each for the typed letter, the insertion and the deletion.
    EXPECT_EQ(edits, 3);
    // What is left, "unter2x", is again seven characters long, so there are seven bullets.
    EXPECT_EQ(text->text(0, -1), QString(7, QChar(0x2022)));
}

TEST_F(TemplateWindow, TabAndShiftTabMoveThroughThePaneInReadingOrder) {
    struct Case {
        const char* what;
        LayoutDirection direction;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // There are seven stops and eight entries: the last repeats the first, which checks that
        // the order wraps around.
        std::vector<std::string> order;
    };
    // From right to left only the row of buttons turns round; the fields lie one below the other
    // and keep their order. Qt reports Shift-Tab as a key of its own, Key_Backtab, so that case
    // sends it together with the modifier.
    const std::vector<Case> cases = {
        {"Tab", LayoutDirection::LeftToRight, Qt::Key_Tab, Qt::NoModifier,
         {"name", "password", "remember", "OnboardingBackButton", "OnboardingCancelButton", "OnboardingSecondaryButton",
          "OnboardingPrimaryButton", "name"}},
        {"Shift-Tab", LayoutDirection::LeftToRight, Qt::Key_Backtab, Qt::ShiftModifier,
         {"OnboardingPrimaryButton", "OnboardingSecondaryButton", "OnboardingCancelButton", "OnboardingBackButton",
          "remember", "password", "name", "OnboardingPrimaryButton"}},
        {"Tab, right to left", LayoutDirection::RightToLeft, Qt::Key_Tab, Qt::NoModifier,
         {"name", "password", "remember", "OnboardingPrimaryButton", "OnboardingSecondaryButton", "OnboardingCancelButton",
          "OnboardingBackButton", "name"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        driver.app().layoutDirection.set(c.direction);
        // Clearing the focus makes each case start from nowhere, so its first key must land on the
        // first expected stop and not depend on where the case before ended.
        window->makeFirstResponder(nullptr);
        presenter->update();
        std::vector<std::string> order;
        for (std::size_t i = 0; i < c.order.size(); ++i) {
            key(c.key, c.modifiers);
            // focused() also compares the toolkit's focus with Qt's at each stop.
            order.push_back(focused());
        }
        EXPECT_EQ(order, c.order);
    }
}

TEST_F(TemplateWindow, ReturnPressesContinueAndEscapeCancel) {
    struct Case {
        const char* what;
        std::string focus;
        Qt::Key key;
        // Gives the name field an action of its own. The field then uses up Return, and the
        // default button must not be pressed.
        bool fieldTakesReturn;
        std::vector<std::string> pressed;
    };
    const std::vector<Case> cases = {
        {"Return in the name field", "name", Qt::Key_Return, false, {"Continue"}},
        {"Return in the password field", "password", Qt::Key_Return, false, {"Continue"}},
        {"Return on the checkbox", "remember", Qt::Key_Return, false, {"Continue"}},
        {"Return where the field takes it", "name", Qt::Key_Return, true, {}},
        {"Escape", "password", Qt::Key_Escape, false, {"Cancel"}},
        {"Space on the back button", "OnboardingBackButton", Qt::Key_Space, false, {"Back"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pressed.clear();
        // The cases share the same field, so its action is set or cleared each time and does not
        // leak into the next one.
        if (c.fieldTakesReturn) name->setAction([](Control&) {});
        else name->clearAction();
        ASSERT_TRUE(window->makeFirstResponder(driver.find(c.focus)));
        presenter->update();
        // Space is sent with its text, as a keyboard would do; the other keys carry none.
        key(c.key, Qt::NoModifier, c.key == Qt::Key_Space ? " " : "");
        EXPECT_EQ(pressed, c.pressed);
    }
    // Escape does nothing while the pane shows no cancel button.
    pressed.clear();
    // The focus is still on the back button from the last case, and a hidden cancel button must
    // not answer Escape from there.
    container->cancelButton().hidden.set(true);
    presenter->update();
    key(Qt::Key_Escape);
    EXPECT_TRUE(pressed.empty());
}

TEST_F(TemplateWindow, EditsThroughAccessibilityReachTheControlsAsTyping) {
    auto notes = std::make_shared<TextView>();
    notes->editable.set(true);
    notes->setString("Hello");
    add(notes, "notes", {420, 0, 300, 80});
    presenter->update();
    int nameEdits = 0, noteEdits = 0;
    // Counts the toolkit's own change notices, which show that an edit made through accessibility
    // takes the same route as typing.
    auto s1 = name->textDidChange.connect([&] { ++nameEdits; });
    auto s2 = notes->textDidChange.connect([&] { ++noteEdits; });

    QAccessibleEditableTextInterface* field = accessible("name")->editableTextInterface();
    ASSERT_NE(field, nullptr);
    field->insertText(0, "Ada");
    field->insertText(3, " Lovelace");
    // "Ada" and " Lovelace" make "Ada Lovelace", and replacing positions 0 to 3 gives "Augusta
    // Lovelace". The replacement counts as one edit and not as a deletion plus an insertion, hence
    // three notices.
    field->replaceText(0, 3, "Augusta");
    EXPECT_EQ(name->stringValue(), "Augusta Lovelace");
    EXPECT_EQ(nameEdits, 3);
    // Read without a presenter update in between, so the Qt widget must already hold the edited
    // text.
    EXPECT_EQ(qobject_cast<QLineEdit*>(widget("name"))->text().toStdString(), "Augusta Lovelace");
    EXPECT_EQ(accessible("name")->textInterface()->text(0, 7).toStdString(), "Augusta");

    QAccessibleEditableTextInterface* text = accessible("notes")->editableTextInterface();
    ASSERT_NE(text, nullptr);
    // Offset 5 is the end of "Hello", so the text is appended there.
    text->insertText(5, ", world");
    EXPECT_EQ(notes->string(), "Hello, world");
    EXPECT_EQ(noteEdits, 1);
    presenter->update();
    EXPECT_EQ(qobject_cast<QTextBrowser*>(widget("notes"))->toPlainText().toStdString(), "Hello, world");
    // Typed in Qt's own widget, the edit comes back the same way.
    window->makeFirstResponder(notes.get());
    presenter->update();
    key(Qt::Key_Exclam, Qt::NoModifier, "!");
    EXPECT_EQ(noteEdits, 2);
    // Looks for the character anywhere, since the place of the cursor in Qt's widget is not
    // settled here.
    EXPECT_NE(notes->string().find('!'), std::string::npos);

    // A field that takes no input takes no edit either.
    struct Case {
        const char* what;
        // Called with true it puts the block in place and with false it lifts it again, so each
        // case starts with a field that takes input.
        std::function<void(bool)> block;
    };
    const std::vector<Case> blocked = {
        {"disabled", [&](bool on) { name->enabled.set(!on); }},
        {"read only", [&](bool on) { name->editable.set(!on); }},
        {"controls off", [&](bool on) { container->setControlsEnabled(!on); }},
    };
    for (const auto& c : blocked) {
        SCOPED_TRACE(c.what);
        c.block(true);
        presenter->update();
        // A blocked field may offer no editable interface or may ignore the insertion. Both are
        // accepted, as long as the text stays the same.
        if (auto* a = accessible("name"); a && a->editableTextInterface()) a->editableTextInterface()->insertText(0, "X");
        EXPECT_EQ(name->stringValue(), "Augusta Lovelace");
        c.block(false);
        presenter->update();
    }
    // Still the three edits from the start: the refused insertions sent no notice either.
    EXPECT_EQ(nameEdits, 3);
}

// Qt announces what a screen reader follows (focus moves, dialogs coming
// and going) from the widget focus and the dialog's accessible role; those
// are what a run on the offscreen platform can read back.
TEST_F(TemplateWindow, AlertsReadAsDialogsWithTheFocusOnTheirDefaultButton) {
    // Puts the focus on a known field of the window before an alert takes over.
    key(Qt::Key_Tab);
    EXPECT_EQ(topLevel()->focusWidget(), widget("name"));

    auto alert = std::make_shared<Alert>();
    alert->setMessageText("Network unavailable");
    alert->setInformativeText("Connect a cable and try again.");
    alert->addButton("Try Again");
    alert->addButton("Skip");
    // runModal does not return until the alert is answered, so the checks are queued first and run
    // from inside it. The locals captured by reference are still alive then. The press on Skip at
    // the end is what lets runModal return.
    platform::DispatchQueue::main()->async([&] {
        presenter->update();
        QWidget* panel = presenter->widgetFor(alert->window());
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->isVisible());
        QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(panel);
        EXPECT_EQ(dialog->role(), QAccessible::Dialog);
        EXPECT_TRUE(dialog->state().modal);
        EXPECT_EQ(dialog->text(QAccessible::Name).toStdString(), "Network unavailable");
        EXPECT_EQ(dialog->text(QAccessible::Description).toStdString(), "Connect a cable and try again.");
        // The alert's content view reads as a group, so the dialog role belongs to the panel alone
        // and is not announced twice.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(presenter->widgetFor(*alert->window().contentView()))->role(),
                  QAccessible::Grouping);
        // The focus starts on the default button, so Return and Space answer it.
        QWidget* tryAgain = presenter->widgetFor(*alert->buttons()[0]);
        EXPECT_EQ(panel->focusWidget(), tryAgain);
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(tryAgain)->state().focused);
        QWidget* skip = presenter->widgetFor(*alert->buttons()[1]);
        // Answers the alert with the second button, which is the result expected from runModal
        // below.
        QAccessible::queryAccessibleInterface(skip)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    });
    EXPECT_EQ(alert->runModal(), ModalResponse::AlertSecondButton);
    presenter->update();
    // The presenter may have dropped the widget or merely hidden it; either counts as closed.
    EXPECT_FALSE(presenter->widgetFor(alert->window()) && presenter->widgetFor(alert->window())->isVisible());

    // A sheet is a dialog too, and the window behind it stays a window.
    auto sheet = std::make_shared<Alert>();
    sheet->setMessageText("Are you sure?");
    // Unlike runModal this returns with the sheet still open, so the checks can follow directly
    // without the queue.
    sheet->beginSheetModal(*window, [](long) {});
    presenter->update();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(presenter->widgetFor(sheet->window()))->role(), QAccessible::Dialog);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(topLevel())->role(), QAccessible::Window);
    // The sheet's own widget is passed because key() would otherwise send Return to the window
    // behind it. No button was added to this alert, yet Return must still answer it and detach the
    // sheet.
    key(Qt::Key_Return, Qt::NoModifier, "\r", presenter->widgetFor(sheet->window()));
    EXPECT_EQ(window->attachedSheet(), nullptr);
}

}  // namespace
}  // namespace platform::ui::qt
