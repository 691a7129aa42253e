// The migration panes' shared pieces: identifiers to names (the host's log
// lines and the window's accessibility identifier), and the registry the two
// migration subsystems fill, with a test pane controller.

#include "flow/neighbours/MigrationPanes.h"

#include <gtest/gtest.h>

namespace {

using platform::Value;

TEST(PaneIdentifiersTransformerTest, NumbersGiveTheirPanesNameAndEverythingElseItsOwnText) {
    const PaneIdentifiersTransformer transformer;
    // The numbers 0 and 11 lie just outside the named range of 1 to 10, and -3 shows that a
    // negative number is handled like any other unknown one.
    const std::pair<Value, std::string> cases[] = {
        {Value(1), "MigrationWelcome"},
        {Value(2), "MigrationChooseSystem"},
        {Value(4), "MigrationCustomize"},
        {Value(5), "MigrationProgress"},
        {Value(8), "MigrationToAnotherKivo"},
        {Value(10), "MigrationRestart"},
        {Value(0), "Unknown"},
        {Value(11), "Unknown"},
        {Value(-3), "Unknown"},
        // The 32-bit value counts: 2^32 + 4 is 4; a real is cut toward zero.
        {Value(std::int64_t{4294967300}), "MigrationCustomize"},
        {Value(7.9), "MigrationDone"},
        {Value("MigrationCustomize"), "MigrationCustomize"},
        {Value("anything"), "anything"},
    };
    for (const auto& [input, name] : cases) {
        const Value output = transformer.transformedValue(input);
        // Stops the test here if there is no text, because the next line dereferences the result.
        // The description names the input that failed.
        ASSERT_TRUE(output.stringValue()) << input.description();
        EXPECT_EQ(*output.stringValue(), name) << input.description();
    }
    // A container is neither number nor text, so it gives its description. The 4 inside is not
    // looked up, or the result would be MigrationCustomize.
    const Value array = Value::array({Value(4)});
    EXPECT_EQ(*transformer.transformedValue(array).stringValue(), array.description());
    EXPECT_EQ(PaneIdentifiersTransformer::transformedValueClass(), Value::Type::String);
    // There is no way back from a name to one number: 0, 11 and -3 all give Unknown.
    EXPECT_FALSE(PaneIdentifiersTransformer::allowsReverseTransformation());
}

// Keeps the id and the creation data it was made with, so the test can see what the registry
// handed to the factory.
class TestPane : public MigrationPaneController {
public:
    // Inside the parentheses `creation` is the parameter, outside them the member; the copy made
    // for the call is moved on.
    TestPane(MigrationPaneID id, MigrationPaneCreation creation) : id_(id), creation(std::move(creation)) {}
    MigrationPaneID paneID() const override { return id_; }
    // Claims a single operation, so that both a yes and a no can be checked.
    bool implements(MigrationPaneOperation operation) const override {
        return operation == MigrationPaneOperation::ExitingThisPane;
    }
    std::shared_ptr<platform::ui::View> view() override { return nullptr; }

    const MigrationPaneID id_;
    MigrationPaneCreation creation;
};

TEST(MigrationPaneRegistryTest, EachHostedPaneHasOneFactoryThatMakesThatPane) {
    MigrationPaneRegistry registry;
    // The id is copied into the inner function, which the registry runs long after the outer call
    // has returned.
    auto factory = [](MigrationPaneID id) {
        return [id](const MigrationPaneCreation& creation) { return std::make_shared<TestPane>(id, creation); };
    };
    EXPECT_TRUE(registry.registerFactory(MigrationPaneCustomize, factory(MigrationPaneCustomize)));
    EXPECT_FALSE(registry.registerFactory(MigrationPaneCustomize, factory(MigrationPaneCustomize))) << "one per pane";
    EXPECT_FALSE(registry.registerFactory(MigrationPaneWelcome, factory(MigrationPaneWelcome))) << "the host itself";
    EXPECT_FALSE(registry.registerFactory(0, factory(0)));
    EXPECT_FALSE(registry.registerFactory(11, factory(11)));
    // An empty factory is refused although the pane itself can be hosted, as the next registration
    // shows.
    EXPECT_FALSE(registry.registerFactory(MigrationPaneDone, nullptr));
    // Registration does not notice that this factory makes the wrong pane. The mismatch comes out
    // in make, which compares what it got with what was asked for and gives null at the end of
    // this test.
    EXPECT_TRUE(registry.registerFactory(MigrationPaneDone, factory(MigrationPaneProgress)));

    MigrationPaneCreation creation;
    creation.system = Value::dictionary({{"Name", "Ada's computer"}});
    creation.shouldReCustomize = true;
    auto pane = std::dynamic_pointer_cast<TestPane>(registry.make(MigrationPaneCustomize, creation));
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->paneID(), MigrationPaneCustomize);
    EXPECT_TRUE(pane->creation.shouldReCustomize);
    EXPECT_EQ(*pane->creation.system->find("Name")->stringValue(), "Ada's computer");
    EXPECT_TRUE(pane->implements(MigrationPaneOperation::ExitingThisPane));
    EXPECT_FALSE(pane->implements(MigrationPaneOperation::SubmitRequest));

    EXPECT_EQ(registry.make(MigrationPanePairing, {}), nullptr) << "no factory";
    EXPECT_EQ(registry.make(MigrationPaneDone, {}), nullptr) << "a factory that makes another pane";
}

}  // namespace
