#pragma once
// The sheet that explains the maker's account (help topic "corvaneid");
// without a page for the topic it shows its own short explanation instead of
// the content view. Its delegate hears corvaneIDInfoSheetDidEnd.

#include "cloudaccount/infosheets/CirrantHelpSheetBase.h"

namespace platform::ui {
class TextField;
}

class CorvaneIDInfoSheetController : public CirrantHelpSheetBase {
public:
    static constexpr const char* kInterfaceName = "CorvaneIDInfoSheet";
    static constexpr const char* kTopic = "corvaneid";
    static constexpr const char* kFallbackIdentifier = "CorvaneIDFallbackText";

    explicit CorvaneIDInfoSheetController(DidEnd corvaneIDInfoSheetDidEnd = {}, std::string topic = kTopic);

    std::shared_ptr<platform::ui::TextField> fallbackCorvaneIDView() const { return fallback_; }

protected:
    void addControls(platform::ui::View& content, platform::ui::Button& ok) override;
    void pageRequested(bool requested) override;

private:
    std::shared_ptr<platform::ui::TextField> fallback_;
};
