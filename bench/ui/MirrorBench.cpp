// What mirroring the toolkit into Qt costs, next to building the same
// widgets with Qt alone: a 500-row table filled and shown, and 1,000
// property changes on one pane. Offscreen.

#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ScrollView.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "platform/ui/qt/QtPresenter.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

using namespace platform::ui;

namespace {

// Times the same table and pane work done through the toolkit and with plain Qt widgets, so that
// comparing the paired runs gives the price of the mirroring. The toolkit runs change toolkit
// objects and then call presenter.update() to bring Qt up to date; the plain runs change widgets
// and call processEvents() in its place. Each benchmark calls qtApp() first, because widgets need
// the one QApplication, which is made on the first call, reused by later ones and not deleted.
QApplication& qtApp() {
    // QApplication keeps references to argc and argv, so they must live as long as it does; static
    // storage gives them that.
    static int argc = 1;
    static char name[] = "bench_ui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        platform::RunLoop::main();
        // Qt reads this variable while QApplication is being built, so it has to be set before;
        // the 1 replaces a value already in the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Makes the text of a row when asked for it and stores none: row 7 gives "Network 7", whatever the
// column.
struct Rows : TableDataSource {
    long count = 500;
    long numberOfRows(TableView&) override { return count; }
    platform::Value objectValue(TableView&, const TableColumn*, long row) override {
        return "Network " + std::to_string(row);
    }
};

void BM_Toolkit_Table500_FilledAndShown(benchmark::State& state) {
    qtApp();
    Application app;
    qt::QtPresenter presenter(app);
    auto rows = std::make_shared<Rows>();
    for (auto _ : state) {
        auto window = std::make_shared<Window>(Rect{0, 0, 800, 600}, Titled);
        auto scroll = std::make_shared<ScrollView>();
        auto table = std::make_shared<TableView>();
        table->setDataSource(rows);
        scroll->setDocumentView(table);
        window->contentView()->addSubview(scroll);
        LayoutConstraint::activate(edgesPinned(scroll, window->sharedContentView()));
        table->reloadData();
        window->makeKeyAndOrderFront();
        presenter.update();
        // Rows count from 0, so 499 is the last of the 500 and must stay in step with Rows::count.
        benchmark::DoNotOptimize(presenter.widgetFor(*table->rowView(499)));
        // Hiding the window and updating again happens inside the loop, so its cost is timed
        // together with filling and showing.
        window->orderOut();
        presenter.update();
    }
}
BENCHMARK(BM_Toolkit_Table500_FilledAndShown)->Unit(benchmark::kMillisecond);

void BM_QtAlone_Table500_FilledAndShown(benchmark::State& state) {
    qtApp();
    for (auto _ : state) {
        auto window = std::make_unique<QWidget>();
        window->setGeometry(0, 0, 800, 600);
        auto* scroll = new QScrollArea(window.get());
        scroll->setGeometry(0, 0, 800, 600);
        auto* document = new QWidget;
        // Rows are placed by hand, 24 high: the last starts at 499 * 24 = 11976 and ends at 12000,
        // the height the document gets below.
        for (int row = 0; row < 500; ++row) {
            auto* rowWidget = new QWidget(document);
            rowWidget->setGeometry(0, row * 24, 800, 24);
            auto* label = new QLabel(QStringLiteral("Network %1").arg(row), rowWidget);
            label->setGeometry(0, 0, 800, 24);
        }
        document->resize(800, 500 * 24);
        // The scroll area takes ownership of the document, so deleting the window at the end of a
        // pass deletes the rows too, within the timed loop.
        scroll->setWidget(document);
        window->show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(BM_QtAlone_Table500_FilledAndShown)->Unit(benchmark::kMillisecond);

// A template pane in a window, shown through the presenter, for the property-change runs.
struct ShownPane {
    ShownPane() {
        window->contentView()->addSubview(container->sharedView());
        LayoutConstraint::activate(edgesPinned(container->sharedView(), window->sharedContentView()));
        container->showTemplateView(pane);
        window->makeKeyAndOrderFront();
        presenter.update();
    }

    // The order of these members matters: the presenter is built from the application, so it must
    // come after it, and is then destroyed before it.
    Application app;
    qt::QtPresenter presenter{app};
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 800, 600}, Titled);
    std::shared_ptr<OnboardingTemplateContainer> container =
        std::make_shared<OnboardingTemplateContainer>("Continue", "Later", "Cancel");
    std::shared_ptr<OnboardingTemplateView> pane = std::make_shared<OnboardingTemplateView>("Title", "Body");
};

void BM_Toolkit_Pane_1000PropertyChanges(benchmark::State& state) {
    qtApp();
    ShownPane shown;
    auto& primary = shown.container->primaryButton();
    auto& secondary = shown.container->secondaryButton();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            // Each of the four changes comes 250 times a pass. That is an even number, so the two
            // toggles end where they began and the next pass starts from the same state.
            switch (i % 4) {
                case 0: shown.pane->bodyText.set("Body " + std::to_string(i)); break;
                case 1: primary.title.set("Continue " + std::to_string(i)); break;
                case 2: secondary.hidden.set(!secondary.hidden()); break;
                case 3: primary.enabled.set(!primary.enabled()); break;
            }
        }
        // One update serves all 1,000 changes here; the EachShown run below makes one for each
        // change.
        shown.presenter.update();
    }
}
BENCHMARK(BM_Toolkit_Pane_1000PropertyChanges)->Unit(benchmark::kMillisecond);

void BM_Toolkit_Pane_1000PropertyChangesEachShown(benchmark::State& state) {
    qtApp();
    ShownPane shown;
    auto& primary = shown.container->primaryButton();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            if (i % 2) shown.pane->bodyText.set("Body " + std::to_string(i));
            else primary.title.set("Continue " + std::to_string(i));
            shown.presenter.update();  // a display cycle after every change
        }
    }
}
BENCHMARK(BM_Toolkit_Pane_1000PropertyChangesEachShown)->Unit(benchmark::kMillisecond);

void BM_QtAlone_Pane_1000PropertyChanges(benchmark::State& state) {
    qtApp();
    QWidget window;
    window.setGeometry(0, 0, 800, 600);
    auto* layout = new QVBoxLayout(&window);
    auto* title = new QLabel(QStringLiteral("Title"));
    auto* body = new QLabel(QStringLiteral("Body"));
    auto* primary = new QPushButton(QStringLiteral("Continue"));
    auto* secondary = new QPushButton(QStringLiteral("Later"));
    for (QWidget* w : {static_cast<QWidget*>(title), static_cast<QWidget*>(body), static_cast<QWidget*>(primary),
                       static_cast<QWidget*>(secondary)})
        layout->addWidget(w);
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            switch (i % 4) {
                case 0: body->setText(QStringLiteral("Body %1").arg(i)); break;
                case 1: primary->setText(QStringLiteral("Continue %1").arg(i)); break;
                // isVisible() is true only while the window is shown too, so without window.show()
                // above this would ask for a visible button every time and never hide it.
                case 2: secondary->setVisible(!secondary->isVisible()); break;
                case 3: primary->setEnabled(!primary->isEnabled()); break;
            }
        }
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_QtAlone_Pane_1000PropertyChanges)->Unit(benchmark::kMillisecond);

}  // namespace
