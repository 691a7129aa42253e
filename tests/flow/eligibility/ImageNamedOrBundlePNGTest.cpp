/*
 * Runs the image lookup against a temporary resources folder and a catalogue of registered images,
 * and checks which of the two answers, or that neither does. The fixture points the string table's
 * resource root at that folder and gives the application a rendering service that records each
 * path it is asked to load. A case therefore checks two things: the image returned and the exact
 * file requests made on the way. The resource root is process-wide state, so the fixture saves it
 * first and puts it back at the end.
 */
#include "flow/eligibility/HXImageNamedOrBundlePNG.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/Application.h"
#include "platform/ui/FakeRenderingService.h"
#include "platform/ui/ImageCatalog.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::ui::Image;

// Loads any file that exists as a small drawn image, and notes every path it
// was asked for; the rest is the headless rendering.
class FileRenderingService final : public platform::ui::RenderingService {
public:
    platform::ui::Size measureText(std::string_view text, const platform::ui::Font& font, double maxWidth) override {
        return fake_.measureText(text, font, maxWidth);
    }
    double lineHeight(const platform::ui::Font& font) override { return fake_.lineHeight(font); }
    platform::ui::Bitmap render(const Image& image, platform::ui::Size size) override {
        return fake_.render(image, size);
    }
    std::optional<Image> loadImage(const std::string& path) override {
        // Noted before the file is looked for, so a request for a missing file counts as well; the
        // "Missing" case expects no image but one request.
        requested.push_back(path);
        if (!std::filesystem::is_regular_file(path)) return std::nullopt;
        return Image::drawn(
            {4, 4}, [](platform::ui::Canvas&, const platform::ui::Rect&) {}, "from file");
    }
    std::optional<Image> decodeImage(const platform::Data& data) override { return fake_.decodeImage(data); }
    platform::ui::Bitmap snapshot(platform::ui::Window& window) override { return fake_.snapshot(window); }
    std::optional<platform::Data> encode(const platform::ui::Bitmap& bitmap,
                                         platform::ui::ImageFormat format) override {
        return fake_.encode(bitmap, format);
    }

    std::vector<std::string> requested;

private:
    platform::ui::FakeRenderingService fake_;
};

class ImageNamedOrBundlePNG : public ::testing::Test {
protected:
    // The old resource root is read before the new one is set, since the destructor has to put it
    // back.
    ImageNamedOrBundlePNG() {
        platform::RunLoop::main();
        previousResources_ = platform::StringTable::resourceRoot();
        resources_ = root.path() / "resources";
        platform::StringTable::setResourceRoot(resources_);
        app_ = std::make_unique<platform::ui::Application>();
        app_->setRenderingService(rendering);
    }
    // The application goes first, while the resource root is still the temporary one; only then is
    // the earlier root restored. If a test has already dropped the application, the second reset
    // does nothing.
    ~ImageNamedOrBundlePNG() override {
        app_.reset();
        platform::StringTable::setResourceRoot(previousResources_);
    }

    testing_support::TempRoot root;
    std::filesystem::path resources_;
    std::shared_ptr<FileRenderingService> rendering = std::make_shared<FileRenderingService>();
    std::unique_ptr<platform::ui::Application> app_;

private:
    std::filesystem::path previousResources_;
};

TEST_F(ImageNamedOrBundlePNG, TakesTheNamedImageThenThePNGResourceAndNeverLeavesTheResources) {
    root.write("/resources/Logo.png", "png");
    root.write("/resources/Badge.png", "png");
    // Exists so that the refusal of "sub/Badge" comes from the slash in the name and not from a
    // missing file.
    root.write("/resources/sub/Badge.png", "png");
    root.write("/secret.png", "png");  // beside the resources folder
    root.write("/resources/Plain", "no extension");
    const Image catalogLogo = Image::drawn({8, 8}, [](platform::ui::Canvas&, const platform::ui::Rect&) {});
    app_->images().registerImage("Logo", catalogLogo);

    enum class Source { Catalog, Resource, Nothing };
    struct Case {
        const char* name;
        Source expected;
        bool asksForAFile;
    };
    const Case cases[] = {
        {"Logo", Source::Catalog, false},    // the named image wins over the file
        {"Badge", Source::Resource, true},   // only the file
        {"Missing", Source::Nothing, true},  // neither
        {"Plain", Source::Nothing, true},    // only a file without the ".png" type
        // Names that are not one file inside the resources: nothing is loaded.
        {"", Source::Nothing, false},
        {"../secret", Source::Nothing, false},
        {"..", Source::Nothing, false},
        {"sub/Badge", Source::Nothing, false},
        {"/secret", Source::Nothing, false},
    };
    for (const Case& c : cases) {
        rendering->requested.clear();
        const auto image = HXImageNamedOrBundlePNG(c.name);
        switch (c.expected) {
            case Source::Catalog:
                ASSERT_TRUE(image) << c.name;
                EXPECT_EQ(image->name(), c.name);
                // Logo.png exists too, so the result is compared with the catalogue's own image to
                // show which source won.
                EXPECT_EQ(*image, *app_->images().image(c.name)) << c.name;
                break;
            case Source::Resource:
                ASSERT_TRUE(image) << c.name;
                EXPECT_EQ(image->name(), c.name) << "a loaded image carries the name it was asked by";
                break;
            case Source::Nothing: EXPECT_FALSE(image) << c.name; break;
        }
        // Comparing the whole list also rules out extra tries: "Badge" must lead to a single
        // request for Badge.png in the resources folder, and "Plain" to one for Plain.png, not for
        // the bare file.
        if (c.asksForAFile)
            EXPECT_EQ(rendering->requested,
                      std::vector<std::string>{(resources_ / (std::string(c.name) + ".png")).string()})
                << c.name;
        else
            EXPECT_TRUE(rendering->requested.empty()) << c.name;
    }
}

TEST_F(ImageNamedOrBundlePNG, WithoutAnApplicationThereIsNothingToAsk) {
    root.write("/resources/Badge.png", "png");
    // The file is in place, so the one thing lacking for a yes is the application.
    app_.reset();
    EXPECT_FALSE(HXImageNamedOrBundlePNG("Badge"));
}

}  // namespace
