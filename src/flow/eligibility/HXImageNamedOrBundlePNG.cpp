#include "flow/eligibility/HXImageNamedOrBundlePNG.h"

#include "platform/foundation/StringTable.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageCatalog.h"
#include "platform/ui/RenderingService.h"

namespace {

// A resource name is one file name inside the resources: anything that could
// name a folder or a parent, or cut the path short, is refused.
bool isResourceName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

std::optional<platform::ui::Image> HXImageNamedOrBundlePNG(const std::string& name) {
    if (!isResourceName(name)) return std::nullopt;
    auto* app = platform::ui::Application::current();
    if (!app) return std::nullopt;
    if (auto named = app->images().image(name)) return named;
    const auto path = platform::StringTable::resourceRoot() / (name + ".png");
    auto loaded = app->rendering().loadImage(path.string());
    if (!loaded) return std::nullopt;
    return loaded->withName(name);
}
