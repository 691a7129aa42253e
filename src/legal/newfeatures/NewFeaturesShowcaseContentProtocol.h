#pragma once
// What the tour's flow item and pane need of the showcase manager: its
// provider, the pages of the last successful load, and a load.

#include "platform/foundation/Error.h"
#include "platform/showcase/ShowcaseContext.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::showcase {
class ShowcaseProvider;
}

class NewFeaturesShowcaseContentProtocol {
public:
    virtual ~NewFeaturesShowcaseContentProtocol() = default;
    virtual std::shared_ptr<platform::showcase::ShowcaseProvider> featuresProvider() = 0;
    virtual std::vector<platform::showcase::ShowcaseContext> contexts() const = 0;
    // Loads the pages; the completion (any thread) gets the error of a failed load.
    virtual void loadContexts(std::function<void(std::optional<platform::Error>)> completion) = 0;
};
