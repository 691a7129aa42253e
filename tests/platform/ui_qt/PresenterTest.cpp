#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ImageCatalog.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/ScrollView.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/controls/TextView.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "platform/ui/qt/MirrorWidgets.h"
#include "platform/ui/qt/PictureBuffers.h"
#include "platform/ui/qt/QtConvert.h"
#include "platform/ui/qt/QtPresenter.h"
#include "platform/ui/qt/QtRenderingService.h"
#include "platform/ui/qt/ScaledBitmaps.h"
#include "platform/ui/testing/UITestDriver.h"
#include "platform/ui_qt/PresentedTemplate.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace platform::ui::qt {
namespace {

// A setup-like window with a template pane, shown through the presenter.
struct PresenterFixture : PresentedTemplate {
    std::shared_ptr<SecureTextField> password = std::make_shared<SecureTextField>();
    std::shared_ptr<TextField> name = std::make_shared<TextField>();
    std::shared_ptr<TableView> table = std::make_shared<TableView>();
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::vector<std::string> pressed;

    void SetUp() override {
        auto content = window->sharedContentView();
        content->addSubview(container->sharedView());
        LayoutConstraint::activate(edgesPinned(container->sharedView(), content));
        auto form = std::make_shared<View>();
        name->accessibilityIdentifier.set("name");
        name->accessibilityLabel.set("Full name");
        password->accessibilityIdentifier.set("password");
        password->placeholder.set("Required");
        table->accessibilityIdentifier.set("table");
        table->setDataSource(rows);
        table->reloadData();
        name->frame.set({0, 0, 300, 24});
        password->frame.set({0, 40, 300, 24});
        table->frame.set({0, 80, 300, 72});
        form->addSubview(name);
        form->addSubview(password);
        form->addSubview(table);
        pane->setContentView(form);
        pane->setIconSymbol("person");
        container->showTemplateView(pane);
        container->primaryButton().setAction([this](Control&) { pressed.push_back("Continue"); });
        window->center();
        window->makeKeyAndOrderFront();
        presenter->update();
    }

    void click(QWidget* w) {
        const QPointF centre(w->width() / 2.0, w->height() / 2.0);
        QMouseEvent down(QEvent::MouseButtonPress, centre, w->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent up(QEvent::MouseButtonRelease, centre, w->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        down.setTimestamp(++stamp);
        up.setTimestamp(++stamp);
        QApplication::sendEvent(w, &down);
        QApplication::sendEvent(w, &up);
    }
    void key(QWidget* w, Qt::Key k, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        press.setTimestamp(++stamp);
        QApplication::sendEvent(w, &press);
    }
    quint64 stamp = 1000;
};

TEST_F(PresenterFixture, ScreensComeFromQtsOffscreenConfiguration) {
    const auto& screens = driver.app().screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0]->frame(), Rect(0, 0, 1920, 1080));
    EXPECT_EQ(screens[1]->frame(), Rect(1920, 0, 1280, 800));
    EXPECT_TRUE(screens[1]->displayUUID().has_value());
    EXPECT_EQ(window->frame().origin, (Point{560, 240}));
}

TEST_F(PresenterFixture, AccessibleNamesAndRolesComeFromTheTree) {
    struct Case {
        std::string query;
        QAccessible::Role role;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"OnboardingPrimaryButton", QAccessible::Button, "Continue"},
        {"OnboardingBackButton", QAccessible::Button, "Back"},
        {"OnboardingTitle", QAccessible::Heading, "Create an Account"},
        {"OnboardingPrivacyLink", QAccessible::Link, ""},
        {"name", QAccessible::EditableText, "Full name"},
        {"password", QAccessible::EditableText, "Required"},
        {"table", QAccessible::Table, ""},
        {"OnboardingSpinner", QAccessible::Animation, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        QAccessibleInterface* a = accessible(c.query);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), c.role);
        if (!c.name.empty()) {
            EXPECT_EQ(a->text(QAccessible::Name).toStdString(), c.name);
        }
        EXPECT_EQ(a->object()->objectName().toStdString(), c.query);
    }
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(presenter->widgetFor(*table->rowView(1)));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::Row);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(presenter->widgetFor(*window))->role(), QAccessible::Window);

    // A change in the tree reaches the screen reader.
    pane->title.set("Your Account");
    presenter->update();
    EXPECT_EQ(accessible("OnboardingTitle")->text(QAccessible::Name).toStdString(), "Your Account");
    container->setControlsEnabled(false);
    presenter->update();
    EXPECT_TRUE(accessible("OnboardingPrimaryButton")->state().disabled);
    container->setControlsEnabled(true);
    presenter->update();
    // A press through accessibility is a click of the toolkit's button.
    accessible("OnboardingPrimaryButton")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pressed, (std::vector<std::string>{"Continue"}));
}

TEST_F(PresenterFixture, ASecureFieldsTextNeverReachesAccessibility) {
    password->setSecret(Secret("hunter2"));
    presenter->update();
    QAccessibleInterface* a = accessible("password");
    ASSERT_NE(a, nullptr);
    for (auto t : {QAccessible::Name, QAccessible::Value, QAccessible::Description, QAccessible::Help})
        EXPECT_EQ(a->text(t).toStdString().find("hunter"), std::string::npos);
    EXPECT_TRUE(a->state().passwordEdit);
    QWidget* edit = widget("password");
    ASSERT_NE(edit, nullptr);
    // Typed text goes to the field's secret.
    edit->setFocus();
    key(edit, Qt::Key_X, "x");
    EXPECT_EQ(password->secret().reveal(), "hunter2x");
}

TEST_F(PresenterFixture, WidgetsFollowTheTreeAndEditsComeBack) {
    auto* title = qobject_cast<QLabel*>(widget("OnboardingTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text().toStdString(), "Create an Account");
    EXPECT_EQ(title->geometry(), QRect(static_cast<int>(pane->titleLabel().frame().minX()),
                                       static_cast<int>(pane->titleLabel().frame().minY()),
                                       static_cast<int>(pane->titleLabel().frame().width()),
                                       static_cast<int>(pane->titleLabel().frame().height())));
    container->cancelButton().hidden.set(true);
    container->secondaryButton().title.set("Not Now");
    presenter->update();
    EXPECT_FALSE(widget("OnboardingCancelButton")->isVisible());
    EXPECT_EQ(qobject_cast<QPushButton*>(widget("OnboardingSecondaryButton"))->text().toStdString(), "Not Now");

    auto* edit = qobject_cast<QLineEdit*>(widget("name"));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    int edits = 0;
    auto sub = name->textDidChange.connect([&] { ++edits; });
    key(edit, Qt::Key_A, "A");
    key(edit, Qt::Key_B, "b");
    EXPECT_EQ(name->stringValue(), "Ab");
    EXPECT_EQ(edits, 2);
    name->stringValue.set("Code");
    presenter->update();
    EXPECT_EQ(edit->text().toStdString(), "Code");

    // A view that leaves the tree takes its widget with it.
    QPointer<QWidget> tableWidget = widget("table");
    table->removeFromSuperview();
    presenter->update();
    EXPECT_FALSE(driver.exists("table"));
    EXPECT_EQ(presenter->widgetFor(*table), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tableWidget.isNull());
}

// A pane that turns interaction off while it waits, and on again, gives its
// fields back whole: moved or not in between, they are drawn and used enabled.
TEST_F(PresenterFixture, FieldsComeBackEnabledWhenTheirPaneTakesInteractionAgain) {
    View& form = *name->superview();
    form.interactionEnabled.set(false);
    presenter->update();
    ASSERT_FALSE(widget("name")->isEnabled());
    ASSERT_FALSE(widget("password")->isEnabled());
    name->frame.set({0, 4, 300, 24});
    presenter->update();
    form.interactionEnabled.set(true);
    presenter->update();
    EXPECT_TRUE(widget("name")->isEnabled());
    EXPECT_TRUE(widget("password")->isEnabled());
}

TEST_F(PresenterFixture, ClicksAndKeysGoThroughTheWindowsEventHook) {
    std::vector<EventType> hooked;
    bool swallow = false;
    window->setEventHook([&](const Event& e) {
        hooked.push_back(e.type);
        return swallow;
    });
    QWidget* primary = widget("OnboardingPrimaryButton");
    click(primary);
    EXPECT_EQ(pressed, (std::vector<std::string>{"Continue"}));
    swallow = true;
    click(primary);
    EXPECT_EQ(pressed.size(), 1u);
    swallow = false;
    key(presenter->widgetFor(*window), Qt::Key_Return, "\r");  // the default button
    EXPECT_EQ(pressed.size(), 2u);
    EXPECT_EQ(hooked.size(), 5u);
    click(presenter->widgetFor(*table->rowView(2)));
    EXPECT_EQ(table->selectedRow(), 2);
}

// Two presses sent together may share a time stamp (milliseconds, from the
// window system): both reach the toolkit. Only the same press, offered again
// to a parent of the widget that had it, is not handled twice.
TEST_F(PresenterFixture, KeysSharingATimeStampEachReachTheToolkitOnce) {
    std::size_t hooked = 0;
    window->setEventHook([&](const Event&) {
        ++hooked;
        return true;  // nothing else happens to them
    });
    QWidget* top = presenter->widgetFor(*window);
    QWidget* button = widget("OnboardingPrimaryButton");
    ASSERT_TRUE(top->isAncestorOf(button));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    down.setTimestamp(5000);
    space.setTimestamp(5000);
    QApplication::sendEvent(button, &down);
    QApplication::sendEvent(button, &space);
    EXPECT_EQ(hooked, 2u) << "the second press was taken for the first";
    QApplication::sendEvent(top, &space);  // the press going on to a parent
    EXPECT_EQ(hooked, 2u);
}

TEST_F(PresenterFixture, AModalAlertRunsOnANestedQtLoop) {
    auto alert = std::make_shared<Alert>();
    alert->setMessageText("Try again?");
    alert->addButton("Try Again");
    alert->addButton("Skip");
    platform::DispatchQueue::main()->async([&] {
        presenter->update();
        ASSERT_NE(presenter->widgetFor(alert->window()), nullptr);
        EXPECT_TRUE(presenter->widgetFor(alert->window())->isVisible());
        driver.press("Skip");
    });
    EXPECT_EQ(alert->runModal(), ModalResponse::AlertSecondButton);
}

TEST_F(PresenterFixture, ASheetEndedByAClickOnItsOwnButtonGoesSafely) {
    long answer = 0;
    {
        auto alert = std::make_shared<Alert>();
        alert->setMessageText("Network unavailable");
        alert->addButton("OK");
        alert->beginSheetModal(*window, [&](long code) { answer = code; });
    }  // the sheet alone keeps the alert, and with it its window
    presenter->update();
    QWidget* ok = widget("Alert Button 1");
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isVisible());
    click(ok);  // ends the sheet, which frees the alert and its window mid-click
    EXPECT_EQ(answer, ModalResponse::AlertFirstButton);
    presenter->update();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->attachedSheet(), nullptr);
    EXPECT_FALSE(driver.exists("Alert Button 1"));
}

TEST_F(PresenterFixture, TheOpenMenuShowsAsAQtMenu) {
    auto menu = std::make_shared<Menu>("Maker");
    std::string chosen;
    menu->addItem("Sleep", [&](MenuItem& i) { chosen = i.title(); });
    menu->addSeparator();
    menu->addItem("Restart", [&](MenuItem& i) { chosen = i.title(); });
    menu->popUp(nullptr, {10, 10}, window->contentView());
    presenter->update();
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->actions().size(), 3);
    EXPECT_TRUE(popup->actions()[1]->isSeparator());
    popup->actions()[2]->trigger();
    EXPECT_EQ(chosen, "Restart");
    EXPECT_EQ(driver.app().openMenu(), nullptr);
}

TEST_F(PresenterFixture, TheRenderingServiceMeasuresDrawsAndEncodes) {
    auto& r = driver.app().rendering();
    const Size one = r.measureText("A long line of text to wrap", Font::system(13));
    const Size wrapped = r.measureText("A long line of text to wrap", Font::system(13), 60);
    EXPECT_GT(one.width, 60);
    EXPECT_GT(wrapped.height, one.height);
    EXPECT_LE(wrapped.width, 60);

    const Bitmap symbol = r.render(*driver.app().images().symbol("power", 32));
    EXPECT_EQ(symbol.width, 32);
    bool inked = false;
    for (auto px : symbol.pixels) inked |= (px >> 24) != 0;
    EXPECT_TRUE(inked);

    const Bitmap shot = r.snapshot(*window);
    EXPECT_EQ(shot.width, 800);
    EXPECT_EQ(shot.height, 600);
    const auto png = r.encode(shot, ImageFormat::PNG);
    const auto tiff = r.encode(shot, ImageFormat::TIFF);
    ASSERT_TRUE(png && tiff);
    EXPECT_EQ(std::string(png->begin() + 1, png->begin() + 4), "PNG");
    EXPECT_TRUE(((*tiff)[0] == 'I' && (*tiff)[1] == 'I') || ((*tiff)[0] == 'M' && (*tiff)[1] == 'M'));
}

TEST_F(PresenterFixture, EachScreenIsComposedFromItsWindowsByLevel) {
    auto shield = std::make_shared<Window>(driver.app().screens()[1]->frame(), Borderless);
    shield->backgroundColor.set(Color::srgb(1, 0, 0));
    shield->orderFront();
    auto above = std::make_shared<Window>(Rect{2000, 100, 100, 100}, Borderless);
    above->backgroundColor.set(Color::srgb(0, 0, 1));
    above->level.set(5);
    above->orderFront();
    shield->orderFront();  // most recent, but of a lower level
    presenter->update();
    const QImage side = presenter->composeScreen(*driver.app().screens()[1]);
    EXPECT_EQ(side.size(), QSize(1280, 800));
    EXPECT_EQ(QColor(side.pixel(10, 10)), QColor(Qt::red));
    EXPECT_EQ(QColor(side.pixel(130, 150)), QColor(Qt::blue));
    const QImage main = presenter->composeScreen(*driver.app().screens()[0]);
    EXPECT_EQ(main.size(), QSize(1920, 1080));
    EXPECT_EQ(QColor(main.pixel(5, 5)), QColor(Qt::black));
}

// Each window is drawn only where no opaque window in front of it covers it:
// a window hidden whole adds nothing, a half-covered one shows its free half,
// and a see-through window in front still blends over what is behind it.
TEST_F(PresenterFixture, AComposedScreenDrawsEachWindowOnlyWhereItShows) {
    const Rect side = driver.app().screens()[1]->frame();
    auto hidden = std::make_shared<Window>(side, Borderless);
    hidden->backgroundColor.set(Color::srgb(1, 1, 0));
    hidden->orderFront();
    auto shield = std::make_shared<Window>(side, Borderless);
    shield->backgroundColor.set(Color::srgb(1, 0, 0));
    shield->orderFront();
    auto half = std::make_shared<Window>(Rect{side.minX(), side.minY(), side.width() / 2, side.height()}, Borderless);
    half->backgroundColor.set(Color::srgb(0, 1, 0));
    half->orderFront();
    auto veil = std::make_shared<Window>(Rect{side.minX() + 600, side.minY() + 100, 100, 100}, Borderless);
    veil->backgroundColor.set(Color::srgb(0, 0, 1));
    veil->alpha.set(0.5);
    veil->orderFront();
    presenter->update();
    const QImage picture = presenter->composeScreen(*driver.app().screens()[1]);
    EXPECT_EQ(QColor(picture.pixel(10, 10)), QColor(Qt::green));
    EXPECT_EQ(QColor(picture.pixel(1000, 700)), QColor(Qt::red));
    const QColor veiled(picture.pixel(650, 150));  // blue at half over green and red
    EXPECT_GT(veiled.blue(), 100);
    EXPECT_GT(veiled.red() + veiled.green(), 100);
    for (const QPoint p : {QPoint(0, 0), QPoint(639, 799), QPoint(640, 0), QPoint(1279, 799)})
        EXPECT_NE(QColor(picture.pixel(p)), QColor(Qt::black)) << p.x() << "," << p.y();
    for (auto& w : {veil, half, shield, hidden}) w->orderOut();
}

// A window that opaque windows in front of it hide whole is not painted (the
// memory of its window surface is never drawn on) but stays shown, so a
// screen reader still reaches it, and its picture is drawn when asked for;
// it is painted again as soon as any of it shows: behind a see-through
// window, or once the window in front goes.
TEST_F(PresenterFixture, AWindowHiddenWholeIsNotPaintedUntilSomeOfItShows) {
    const Rect side = driver.app().screens()[1]->frame();
    auto shield = std::make_shared<Window>(side, Borderless);
    shield->backgroundColor.set(Color::srgb(1, 0, 0));
    shield->accessibilityLabel.set("Shield");
    shield->orderFront();
    auto cover = std::make_shared<Window>(side, Borderless);
    cover->backgroundColor.set(Color::srgb(0, 1, 0));
    cover->orderFront();
    auto elsewhere = std::make_shared<Window>(Rect{side.minX() - 200, side.minY(), 100, 100}, Borderless);
    elsewhere->backgroundColor.set(Color::srgb(0, 0, 1));
    elsewhere->orderFront();
    presenter->update();
    QWidget* hidden = presenter->widgetFor(*shield);
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->updatesEnabled());
    EXPECT_TRUE(hidden->isVisible());
    EXPECT_TRUE(presenter->widgetFor(*cover)->updatesEnabled());
    EXPECT_TRUE(presenter->widgetFor(*elsewhere)->updatesEnabled());
    QAccessibleInterface* reached = QAccessible::queryAccessibleInterface(hidden);
    ASSERT_NE(reached, nullptr);
    EXPECT_EQ(reached->text(QAccessible::Name), QStringLiteral("Shield"));
    EXPECT_FALSE(reached->state().invisible);
    // Its picture, when asked for, shows it as it is.
    EXPECT_EQ(QColor(presenter->grabWindow(*shield).pixel(10, 10)), QColor(Qt::red));
    EXPECT_FALSE(hidden->updatesEnabled());

    cover->alpha.set(0.5);
    presenter->update();
    EXPECT_TRUE(hidden->updatesEnabled());
    cover->alpha.set(1);
    presenter->update();
    EXPECT_FALSE(hidden->updatesEnabled());

    cover->orderOut();
    presenter->update();
    EXPECT_TRUE(hidden->updatesEnabled());
    const QImage picture = presenter->composeScreen(*driver.app().screens()[1]);
    EXPECT_EQ(QColor(picture.pixel(10, 10)), QColor(Qt::red));
    for (auto& w : {elsewhere, shield}) w->orderOut();
}

// The picture of a screen shows a window exactly as the window draws itself
// (text, controls, images), whatever buffer the picture is composed in.
TEST_F(PresenterFixture, AComposedScreenShowsAWindowPixelForPixelAsItDrawsItself) {
    name->stringValue.set("Jane Appleseed");
    presenter->update();
    const Screen& screen = *driver.app().screens()[0];
    ASSERT_EQ(window->alpha(), 1.0);
    const QImage own = presenter->grabWindow(*window).convertToFormat(QImage::Format_RGB32);
    const QRect place = toQRect(window->frame()).translated(-toQRect(screen.frame()).topLeft());
    const QImage composed = presenter->composeScreen(screen).copy(place).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(composed.size(), own.size());
    int differing = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x) differing += composed.pixel(x, y) != own.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

// A picture's buffer is drawn on again once its picture is written, and
// nothing of the picture before shows through: a screen whose window went is
// black again.
TEST_F(PresenterFixture, AWrittenPicturesBufferIsUsedAgainWithoutWhatItShowedBefore) {
    const Rect side = driver.app().screens()[1]->frame();
    auto shield = std::make_shared<Window>(side, Borderless);
    shield->backgroundColor.set(Color::srgb(1, 0, 0));
    shield->orderFront();
    presenter->update();
    QImage first = presenter->composeScreen(*driver.app().screens()[1]);
    ASSERT_EQ(QColor(first.pixel(10, 10)), QColor(Qt::red));
    const uchar* buffer = first.constBits();
    std::vector<QImage> written;
    written.push_back(std::move(first));
    presenter->pictureBuffers()->giveBack(std::move(written));
    EXPECT_EQ(presenter->pictureBuffers()->spareCount(), 1u);

    shield->frame.set({side.minX(), side.minY(), 100, 100});
    presenter->update();
    const QImage second = presenter->composeScreen(*driver.app().screens()[1]);
    EXPECT_EQ(second.constBits(), buffer) << "a new buffer was made";
    EXPECT_EQ(presenter->pictureBuffers()->spareCount(), 0u);
    EXPECT_EQ(QColor(second.pixel(10, 10)), QColor(Qt::red));
    EXPECT_EQ(QColor(second.pixel(500, 500)), QColor(Qt::black));

    // A picture still shared elsewhere, or of another size, is not drawn on.
    QImage shared = second;
    presenter->pictureBuffers()->giveBack({shared});
    EXPECT_EQ(presenter->pictureBuffers()->spareCount(), 0u);
    written.clear();
    written.emplace_back(10, 10, QImage::Format_RGB32);
    presenter->pictureBuffers()->giveBack(std::move(written));
    EXPECT_NE(presenter->composeScreen(*driver.app().screens()[1]).size(), QSize(10, 10));
    EXPECT_EQ(presenter->pictureBuffers()->spareCount(), 1u);
    shield->orderOut();
}

// A picture of the screen is mostly flat colour: it is written compressed,
// not at the raw size of the screen, and reads back unchanged.
TEST_F(PresenterFixture, AFlatScreenPictureIsWrittenSmallAndReadsBackTheSame) {
    QImage flat(1440, 900, QImage::Format_RGB32);
    flat.fill(QColor(40, 60, 120));
    flat.setPixel(700, 450, qRgb(255, 255, 255));
    const std::string folder = testing::TempDir() + "/flat-pictures";
    std::vector<QImage> pictures{flat};
    const auto written = QtPresenter::writePictures(pictures, folder, "state-001");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_LT(std::filesystem::file_size(written[0]), 100u * 1024) << "a flat screen was written uncompressed";
    const QImage back(QString::fromStdString(written[0]));
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), flat);
    std::filesystem::remove_all(folder);
}

// A written picture reads back as it was, pixel for pixel, at every width,
// and keeps its own buffer so that it can be drawn on again for the next
// pictures. A picture that someone else also holds is left as it was.
TEST_F(PresenterFixture, AWrittenPictureReadsBackTheSameAndKeepsItsBufferForTheNext) {
    const std::string folder = testing::TempDir() + "/written-pictures";
    for (const QSize size : {QSize(1440, 900), QSize(333, 7), QSize(1, 1), QSize(2, 3)}) {
        QImage picture(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * 7 + y * 3) % 256));
        if (size.width() > 300) {
            QPainter painter(&picture);
            painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QStringLiteral("Hello"));
        }
        const QImage expected = picture.copy();
        const uchar* buffer = picture.constBits();
        std::vector<QImage> pictures{std::move(picture)};
        const auto written = QtPresenter::writePictures(pictures, folder, "state-001");
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(pictures[0].constBits(), buffer) << size.width() << " wide: the buffer was replaced";
        EXPECT_TRUE(pictures[0].isDetached());
        EXPECT_EQ(QImage(QString::fromStdString(written[0])).convertToFormat(QImage::Format_RGB32), expected)
            << size.width() << " wide";
    }
    QImage held(64, 16, QImage::Format_RGB32);
    held.fill(QColor(10, 200, 30));
    const QImage before = held.copy();
    std::vector<QImage> shared{held};
    QtPresenter::writePictures(shared, folder, "state-002");
    EXPECT_EQ(held, before) << "a picture held elsewhere was changed";
    std::filesystem::remove_all(folder);
}

// A bitmap is converted and scaled once for a view, however often the view
// is painted (a full-screen picture under an animation is painted each
// frame, and again for each picture of the screen); a new size or a new
// bitmap is scaled again. A drawn picture is drawn once per size and per
// request of its view to be redrawn, since what it draws may change then.
TEST(ScaledBitmapCacheTest, ABitmapIsScaledOnceAndADrawnPictureOncePerSizeAndRedraw) {
    Bitmap pixels;
    pixels.width = 4;
    pixels.height = 2;
    pixels.pixels.assign(8, 0xFF336699u);
    const Image bitmap = Image::fromBitmap(pixels);
    ScaledBitmapCache cache;
    const QImage first = cache.picture(bitmap, std::nullopt, {40, 20});
    EXPECT_EQ(first.size(), QSize(40, 20));
    EXPECT_EQ(cache.picture(bitmap, std::nullopt, {40, 20}).cacheKey(), first.cacheKey());
    EXPECT_NE(cache.picture(bitmap, std::nullopt, {80, 40}).cacheKey(), first.cacheKey());
    const Image other = Image::fromBitmap(pixels);
    EXPECT_EQ(cache.picture(other, std::nullopt, {80, 40}).size(), QSize(80, 40));

    int draws = 0;
    const Image drawn = Image::drawn({10, 10}, [&draws](Canvas&, const Rect&) { ++draws; });
    struct Paint {
        Size size;
        std::uint64_t redraws;
        int drawsAfter;
    };
    for (const Paint& paint : std::initializer_list<Paint>{
             {{10, 10}, 0, 1},  // first paint
             {{10, 10}, 0, 1},  // painted again (the screen's picture): nothing changed
             {{20, 20}, 0, 2},  // a new size
             {{20, 20}, 0, 2},
             {{20, 20}, 1, 3},  // the view asked to be redrawn
             {{20, 20}, 1, 3},
         }) {
        const QImage q = cache.picture(drawn, std::nullopt, paint.size, paint.redraws);
        EXPECT_EQ(q.size(), QSize(static_cast<int>(paint.size.width), static_cast<int>(paint.size.height)));
        EXPECT_EQ(draws, paint.drawsAfter) << paint.size.width << " after " << paint.redraws << " redraws";
    }
    // A bitmap does not depend on redraw requests.
    const QImage again = cache.picture(other, std::nullopt, {80, 40}, 7);
    EXPECT_EQ(cache.picture(other, std::nullopt, {80, 40}, 8).cacheKey(), again.cacheKey());
}

// One copy per bitmap, size and look: the copies of an image made for
// another size or name share it; what changes the drawn pixels gets its own.
TEST(ScaledBitmapsTest, OneCopyPerBitmapSizeAndLookWhileAnyoneHoldsIt) {
    Bitmap pixels(4, 2, 0xFF336699u);
    const Image picture = Image::fromBitmap(pixels, "desktop");
    ScaledBitmaps bitmaps;
    ScaledBitmaps::Picture first = bitmaps.picture(picture, {40, 20});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(40, 20));
    EXPECT_EQ(QColor(first->pixel(20, 10)), QColor(0x33, 0x66, 0x99));
    struct Case {
        const char* what;
        Image image;
        Size size;
        bool shared;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"the same image", picture, {40, 20}, true},
             {"a copy for another size and name", picture.withSize({1440, 900}).withName("shield"), {40, 20}, true},
             {"a size that rounds to the same pixels", picture, {40.2, 19.8}, true},
             {"another size", picture, {80, 40}, false},
             {"a tint", picture.asTemplate().withTint(Color::srgb(1, 0, 0)), {40, 20}, false},
             {"mirrored", picture.mirrored(), {40, 20}, false},
             {"other pixels alike", Image::fromBitmap(pixels), {40, 20}, false},
         }) {
        const ScaledBitmaps::Picture copy = bitmaps.picture(c.image, c.size);
        ASSERT_TRUE(copy) << c.what;
        EXPECT_EQ(copy->constBits() == first->constBits(), c.shared) << c.what;
    }
    EXPECT_FALSE(bitmaps.picture(Image::drawn({10, 10}, [](Canvas&, const Rect&) {}), {10, 10})) << "no bitmap";
    // The copies made above went with the loop; the first is still held.
    EXPECT_EQ(bitmaps.count(), 1u);
    const qint64 key = first->cacheKey();
    ScaledBitmaps::Picture again = bitmaps.picture(picture, {40, 20});
    EXPECT_EQ(again->cacheKey(), key);
    again.reset();
    EXPECT_EQ(bitmaps.count(), 1u);
    std::weak_ptr<const QImage> last = first;
    first.reset();
    EXPECT_TRUE(last.expired()) << "a copy no view shows is kept";
    EXPECT_EQ(bitmaps.count(), 0u);
    EXPECT_NE(bitmaps.picture(picture, {40, 20})->cacheKey(), key);
}

// A copy made ahead on another thread is the one the first view of that
// size and look takes (the very pixels it would have made); a view of
// another size makes its own; a copy nobody took is let go when told.
TEST(ScaledBitmapsTest, ACopyMadeAheadIsTakenByTheFirstViewThatAsksForIt) {
    Bitmap pixels(4, 2, 0xFF336699u);
    const Image picture = Image::fromBitmap(pixels, "desktop");
    ScaledBitmaps bitmaps;
    std::thread([&] { bitmaps.prepare(picture, {40, 20}); }).join();
    bitmaps.prepare(picture.withName("shield"), {40, 20});  // prepared already: nothing more
    bitmaps.prepare(picture, {80, 40});
    bitmaps.prepare(Image::drawn({10, 10}, [](Canvas&, const Rect&) {}), {10, 10});  // no bitmap: nothing

    const ScaledBitmaps::Picture taken = bitmaps.picture(picture, {40, 20});
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, QtRenderingService::toQImage(picture, {40, 20}));
    EXPECT_EQ(bitmaps.picture(picture, {40, 20})->cacheKey(), taken->cacheKey()) << "taken once, then shared";

    const ScaledBitmaps::Picture other = bitmaps.picture(picture, {20, 10});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->size(), QSize(20, 10));

    // The 80x40 copy nobody took goes; a view of that size then makes one.
    bitmaps.dropPrepared();
    const ScaledBitmaps::Picture later = bitmaps.picture(picture, {80, 40});
    ASSERT_TRUE(later);
    EXPECT_EQ(*later, QtRenderingService::toQImage(picture, {80, 40}));
}

// The desktop picture fills a full-screen view of several windows at once
// (a shield, the greeting in front of it): they draw from one scaled copy.
// A view at another size has its own; a view whose picture changes lets go
// of the old copy, which goes once no view shows it.
TEST_F(PresenterFixture, ViewsShowingOneBitmapAtOneSizeShareOneScaledCopy) {
    const Rect side = driver.app().screens()[1]->frame();
    const Image desktop = Image::fromBitmap(Bitmap(32, 20, 0xFF2050A0u), "desktop-picture-2");
    auto fullScreenWindow = [&](int level, const Image& image) {
        auto w = std::make_shared<Window>(side, Borderless);
        w->level.set(level);
        auto view = std::make_shared<ImageView>(image);
        view->imageScaling.set(ImageScaling::AxesIndependently);
        view->frame.set({0, 0, side.width(), side.height()});
        w->contentView()->addSubview(view);
        w->orderFront();
        return std::make_pair(w, view);
    };
    auto [shield, shieldView] = fullScreenWindow(1, desktop.withSize(side.size));
    auto [greeting, greetingView] = fullScreenWindow(2, desktop.withSize(side.size).withName("hello"));
    auto thumbnail = std::make_shared<ImageView>(desktop);
    thumbnail->imageScaling.set(ImageScaling::AxesIndependently);
    thumbnail->frame.set({10, 10, 64, 40});
    greeting->contentView()->addSubview(thumbnail);
    presenter->update();
    const auto& bitmaps = presenter->scaledBitmaps();
    for (Window* w : {shield.get(), greeting.get()}) {
        const QImage drawn = presenter->grabWindow(*w);
        EXPECT_EQ(QColor(drawn.pixel(640, 400)), QColor(0x20, 0x50, 0xA0));
    }
    EXPECT_EQ(bitmaps->count(), 2u) << "the full-screen views hold one copy, the thumbnail its own";

    const Image changed = Image::fromBitmap(Bitmap(32, 20, 0xFFA05020u), "desktop-picture-2");
    greetingView->image.set(changed.withSize(side.size));
    const QImage front = presenter->grabWindow(*greeting);
    EXPECT_EQ(QColor(front.pixel(640, 400)), QColor(0xA0, 0x50, 0x20));
    EXPECT_EQ(bitmaps->count(), 3u) << "the shield still shows the old picture";

    shieldView->removeFromSuperview();
    thumbnail->removeFromSuperview();
    presenter->update();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(bitmaps->count(), 1u) << "copies no view shows are kept";
    shield->orderOut();
    greeting->orderOut();
}

TEST_F(PresenterFixture, HtmlShowsWithoutLoadingWhatItRefersTo) {
    auto text = std::make_shared<TextView>();
    text->accessibilityIdentifier.set("html");
    text->setHtml("<p>Terms <img src=\"file:///etc/passwd\"> <a href=\"https://example.org/t\">here</a></p>");
    text->frame.set({0, 160, 300, 80});
    name->superview()->addSubview(text);
    presenter->update();
    auto* browser = qobject_cast<QTextBrowser*>(widget("html"));
    ASSERT_NE(browser, nullptr);
    EXPECT_FALSE(browser->openLinks());
    EXPECT_TRUE(browser->loadResource(QTextDocument::ImageResource, QUrl("file:///etc/passwd")).isNull());
    EXPECT_NE(browser->toPlainText().toStdString().find("Terms"), std::string::npos);
    std::string clicked;
    auto sub = text->linkClicked.connect([&](const std::string& url) { clicked = url; });
    Q_EMIT browser->anchorClicked(QUrl("https://example.org/t"));
    EXPECT_EQ(clicked, "https://example.org/t");
}

}  // namespace
}  // namespace platform::ui::qt
