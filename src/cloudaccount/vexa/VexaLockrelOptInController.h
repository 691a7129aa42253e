#pragma once
// Offers credential-store sync once data protection is enrolled. The pane
// only records the choice (two radio buttons: sync, the first and initial
// choice, or not); its flow item applies it when the pane is left. The
// template's privacy link shows the credential store's privacy notice.
//
// Also the four small alert sheets about the credential store's recovery;
// no flow shows them (see the functions below the class).

#include "cloudaccount/panes/CirrantViewControllerBase.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace platform::ui {
class Button;
class Control;
class Window;
}  // namespace platform::ui

class VexaLockrelOptInController : public CirrantViewControllerBase {
public:
    static constexpr const char* kInterfaceName = "VexaLockrelOptInView";
    static constexpr const char* kIdentifier = "VexaLockrelOptIn";
    static constexpr const char* kLogicalSection = "Cirrant";
    static constexpr const char* kPrivacyIdentifier = "corvane.onboarding.cirrantlockrel";
    static constexpr const char* kUseButton = "VexaLockrelUse";
    static constexpr const char* kDontUseButton = "VexaLockrelDontUse";

    VexaLockrelOptInController();

    void willBecomeVisible() override;
    void didBecomeVisible() override;
    void forwardPaneWithHandler(NavigationHandler handler) override { handler(*this, true); }
    bool wantsWindowLevelApplicationUI() const override { return true; }
    std::optional<std::string> windowLevelApplicationUIString() const override { return std::string(" "); }
    void showInfoSheet();
    void lockrelRadioButtonClicked(const platform::ui::Control& sender);

    // 0: sync the credential store; 1: do not. Read by the flow item from its task.
    std::uint64_t setupLockrelOrNot() const { return setupLockrelOrNot_.load(); }

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    std::atomic<std::uint64_t> setupLockrelOrNot_{0};
    std::shared_ptr<platform::ui::Button> useLockrelButton_;
    std::shared_ptr<platform::ui::Button> dontUseLockrelButton_;
};

// The answer of the hard-limit sheet.
enum class HXHardLimitResponse : std::int64_t { Cancel = 0, UseOtherDevice = 1, Reset = 2 };

void HXShowApproveFromAnotherDeviceSheetOnWindow(platform::ui::Window& window, std::function<void(long)> completion);
void HXShowSoftLimitSheetOnWindow(platform::ui::Window& window, std::function<void(bool verify)> completion);
// The reset button alone answers Reset; a sheet ended any other way answers
// Cancel, unless its first button offered the other device.
void HXShowHardLimitSheetOnWindow(platform::ui::Window& window, bool offerOtherDevice,
                                  std::function<void(HXHardLimitResponse)> completion);
void HXShowSMSContactSheetOnWindow(platform::ui::Window& window, std::function<void(long)> completion);
