/*
 * Runs the voice setup as a sequence of screens in one stack view. start() asks the delegate in
 * the background what to offer, decided() stores the answers and shows the first screen, and from
 * then on the host's Continue action drives next(). That reads the current control in
 * finishStep(), reports the choice to the delegate and shows the step that following() picks. The
 * shared state is step_, control_ and the stored offers; blocking delegate calls run on a global
 * queue and their results return to the main queue before they touch it.
 */
#include "platform/voice/VoiceSetupViewController.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/PopUpButton.h"
#include "platform/ui/controls/TextField.h"
#include "platform/voice/VoiceServiceFile.h"

#include <fmt/format.h>

namespace platform::voice {
namespace {

constexpr const char* kProfileId = "voice-profile-1";
constexpr const char* kTrainingPhrase = "Hey Murrin, what's the weather like today?";

// Entries that are not strings are skipped. The fallback keeps the list from being empty, so the
// picker has an item at index 0 to select.
std::vector<std::string> voicesOf(const Value& facts) {
    std::vector<std::string> voices;
    if (const Value* list = facts.find("Voices"); list && list->isArray()) {
        for (const Value& entry : *list->arrayValue()) {
            if (const std::string* name = entry.stringValue()) voices.push_back(*name);
        }
    }
    if (voices.empty()) voices = {"Voice 1", "Voice 2"};
    return voices;
}

}  // namespace

VoiceSetupViewController::VoiceSetupViewController(std::weak_ptr<VoiceSetupHost> host, VoiceSetupOffers offers)
    : host_(std::move(host)), offers_(offers) {
    const Value facts = VoiceServiceFile::facts();
    voices_ = voicesOf(facts);
    const Value* code = facts.find("LanguageCode");
    languageCode_ = code && code->stringValue() ? *code->stringValue() : std::string("en-US");
    // Accepts positive counts and caps them at 10: 25 gives 10 steps, while 0, a negative number
    // or a non-integer leaves the member's default.
    if (const Value* steps = facts.find("TrainingUtterances"); steps && steps->integerValue() && *steps->integerValue() > 0)
        trainingSteps_ = static_cast<int>(std::min<std::int64_t>(*steps->integerValue(), 10));
}

// Works only while a shared_ptr owns the controller, so it must not be called from the
// constructor. Callbacks hold the weak pointer and lock it when they run, so a queued one does not
// keep the controller alive.
std::weak_ptr<VoiceSetupViewController> VoiceSetupViewController::weakSelf() {
    return std::static_pointer_cast<VoiceSetupViewController>(shared_from_this());
}

std::shared_ptr<ui::View> VoiceSetupViewController::loadView() {
    stack_ = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    stack_->spacing.set(12);
    stack_->accessibilityIdentifier.set("VoiceSetupView");
    title_ = ui::TextField::label("");
    title_->accessibilityIdentifier.set(kScreenTitle);
    // The title must stay first in the stack: showScreen() inserts each screen's control at index
    // 1, between the title and the privacy link.
    stack_->addArrangedSubview(title_);
    auto link = std::make_shared<ui::Button>("About Voice Assistant & Privacy", [this](ui::Control&) {
        if (auto d = delegate()) d->showInfoSheetWithRTFResource("MurrinPrivacy", "VoiceSetup");
    });
    link->accessibilityIdentifier.set(kPrivacyLink);
    link->accessibilityLabel.set("About Voice Assistant & Privacy");
    stack_->addArrangedSubview(link);
    return stack_;
}

void VoiceSetupViewController::start() {
    // The screens shown later write to title_ and stack_, which loadView() creates.
    view();
    auto d = delegate();
    if (!d) return;
    d->setLoadingSpinnerHidden(false);
    auto weak = weakSelf();
    const bool assistant = offers_.assistant;
    // The decisions wait on another process: never on the main thread.
    DispatchQueue::global(QoS::UserInitiated)->async([weak, d, assistant] {
        // Without the assistant offer neither question is asked, and both answers are false.
        const bool offerEnable = assistant && d->shouldOfferEnableAskMurrin();
        const bool offerDataSharing = assistant && d->shouldOfferForlet();
        DispatchQueue::main()->async([weak, d, offerEnable, offerDataSharing] {
            // Comes before the lock, so the spinner is hidden even when the controller has gone
            // meanwhile.
            d->setLoadingSpinnerHidden(true);
            if (auto self = weak.lock()) self->decided(offerEnable, offerDataSharing);
        });
    });
}

void VoiceSetupViewController::decided(bool offerEnable, bool offerDataSharing) {
    offerEnable_ = offerEnable;
    offerDataSharing_ = offerDataSharing;
    // Already on: nothing to offer, and the assistant stays on.
    enableMurrin_ = offers_.assistant;
    if (auto host = host_.lock()) {
        auto weak = weakSelf();
        host->setVoiceSetupNextAction([weak] {
            if (auto self = weak.lock()) self->next();
        });
    }
    // When enabling is not on offer, the Assistant screen is skipped as if it had been answered
    // with on: following() then gives Training. With no assistant at all it gives Intelligence,
    // Summaries or Done.
    show(offers_.assistant && offerEnable_ ? Step::Assistant : following(Step::Assistant));
}

// Finds the next wanted screen after the given one. Each case tests the screen that comes next
// and, if it is not wanted, falls through to test the one after. Example: the person turns the
// assistant off, intelligence is not offered and summaries are; from Assistant the three assistant
// tests and the intelligence test fail, and the answer is Summaries. The case order is therefore
// the screen order.
VoiceSetupViewController::Step VoiceSetupViewController::following(Step step) const {
    switch (step) {
        case Step::Assistant:
            if (offers_.assistant && enableMurrin_) return Step::Training;
            [[fallthrough]];
        case Step::Training:
            if (offers_.assistant && enableMurrin_) return Step::Voice;
            [[fallthrough]];
        case Step::Voice:
            if (offers_.assistant && enableMurrin_ && offerDataSharing_) return Step::DataSharing;
            [[fallthrough]];
        case Step::DataSharing:
            if (offers_.intelligence) return Step::Intelligence;
            [[fallthrough]];
        case Step::Intelligence:
            if (offers_.summaries) return Step::Summaries;
            [[fallthrough]];
        case Step::Summaries:
        case Step::Done: return Step::Done;
    }
    return Step::Done;
}

std::shared_ptr<ui::Button> VoiceSetupViewController::makeSwitch(const char* identifier, const std::string& title,
                                                                 bool on) {
    auto control = std::make_shared<ui::Button>(title);
    control->buttonType.set(ui::ButtonType::Switch);
    control->state.set(on ? ui::ControlState::On : ui::ControlState::Off);
    control->accessibilityIdentifier.set(identifier);
    control->accessibilityLabel.set(title);
    return control;
}

// Swaps the title and the one control between title and link. A null control leaves that place
// empty. The old control has to leave the stack before control_ is overwritten, as that member is
// how it is found; finishStep() later reads the person's choice from it.
void VoiceSetupViewController::showScreen(const std::string& name, const std::string& title,
                                          std::shared_ptr<ui::View> control) {
    screen_ = name;
    title_->stringValue.set(title);
    title_->accessibilityLabel.set(title);
    if (control_) stack_->removeArrangedSubview(*control_);
    control_ = std::move(control);
    if (control_) stack_->insertArrangedSubview(control_, 1);
}

Value VoiceSetupViewController::profile() const {
    return Value::dictionary({{"ProfileId", kProfileId}, {"LanguageCode", languageCode_.value_or("")}});
}

void VoiceSetupViewController::show(Step step) {
    step_ = step;
    auto d = delegate();
    switch (step) {
        case Step::Assistant:
            return showScreen("Assistant", "Ask Murrin", makeSwitch(kAssistantSwitch, "Enable Ask Murrin", true));
        case Step::Training: {
            // This case runs once for each training step, so the count check makes the delegate
            // hear of the beginning a single time.
            if (trainingStep_ == 0 && d) d->controllerWillBeginVoiceTraining();
            auto step = ui::TextField::label(fmt::format("Say \"{}\" (step {} of {})", kTrainingPhrase,
                                                         trainingStep_ + 1, trainingSteps_));
            step->accessibilityIdentifier.set(kTrainingStep);
            return showScreen("Training", "Train the voice trigger", step);
        }
        case Step::Voice: {
            // Shown without a control while the delegate is asked. Until the picker arrives,
            // finishStep() finds none and Continue does nothing.
            showScreen("Voice", "Choose a voice", nullptr);
            if (!d) return;
            d->setLoadingSpinnerHidden(false);
            auto weak = weakSelf();
            const std::string code = languageCode_.value_or("");
            // These delegate calls block, so they run off the main thread; the language code is
            // copied beforehand, and the members are touched again only on the main queue.
            DispatchQueue::global(QoS::UserInitiated)->async([weak, d, code] {
                d->setMurrinEnablementLanguageCodes(Value::array({Value(code)}));
                const bool random = d->getAllowRandomVoiceSelection();
                const bool required = d->getRequiresVoiceSelectionForLanguageCode(code);
                DispatchQueue::main()->async([weak, d, random, required] {
                    d->setLoadingSpinnerHidden(true);
                    auto self = weak.lock();
                    // The answer may come late: it is dropped if the controller is gone or another
                    // step is showing, where the picker would replace the wrong control.
                    if (!self || self->step_ != Step::Voice) return;
                    auto picker = std::make_shared<ui::PopUpButton>(self->voices_);
                    picker->accessibilityIdentifier.set(kVoicePicker);
                    // The plain label appears only if random selection is allowed and the language
                    // requires no choice.
                    picker->accessibilityLabel.set(required || !random ? "Voice (choose one)" : "Voice");
                    picker->selectedIndex.set(0);
                    self->showScreen("Voice", "Choose a voice", picker);
                });
            });
            return;
        }
        case Step::DataSharing:
            return showScreen("DataSharing", "Improve Murrin & Dictation",
                              makeSwitch(kDataSharingSwitch, "Share Audio Recordings", false));
        case Step::Intelligence:
            return showScreen("Intelligence", "On-Device Intelligence",
                              makeSwitch(kIntelligenceSwitch, "Turn On Intelligence", true));
        case Step::Summaries:
            return showScreen("Summaries", "Notification Summaries",
                              makeSwitch(kSummariesSwitch, "Summarize Notifications", true));
        case Step::Done:
            // step_ is already Done here, so a late Continue is ignored by next(). The action is
            // cleared first, then the delegate hears of the finish, and the host moves the flow on
            // last. host_ is locked again after the delegate call in case the host went away
            // during it.
            showScreen("", "", nullptr);
            if (auto host = host_.lock()) host->setVoiceSetupNextAction(nullptr);
            if (d) d->controllerDidFinish(true);
            if (auto host = host_.lock()) host->voiceSetupComplete();
            return;
    }
}

void VoiceSetupViewController::next() {
    if (step_ == Step::Done) return;
    finishStep();
}

void VoiceSetupViewController::finishStep() {
    auto d = delegate();
    // Reads the switch on the current screen; a control that is no button counts as off.
    auto on = [this] {
        auto button = std::dynamic_pointer_cast<ui::Button>(control_);
        return button && button->state() == ui::ControlState::On;
    };
    switch (step_) {
        // Decides the rest of the path: when off, following() passes over Training, Voice and
        // DataSharing.
        case Step::Assistant: enableMurrin_ = on(); break;
        case Step::Training: {
            if (d) {
                // The stand-in's recording of the person saying the phrase.
                const std::string spoken = fmt::format("voice-sample-{}-recorded", trainingStep_ + 1);
                d->addUtterance(Data(spoken.begin(), spoken.end()), profile());
            }
            // Training repeats itself without asking following(). With 3 steps, the first two
            // presses raise the count to 1 and 2 and show the screen again; the third makes it 3
            // and goes on to the enrolment calls below, which thus come after the last utterance.
            if (++trainingStep_ < trainingSteps_) return show(Step::Training);
            if (d) {
                d->markSATEnrollmentSuccessForVoiceProfile(profile());
                d->setVoiceTriggerUserEnabled(true, 1);
                d->controllerDidCompleteOrSkipVoiceTraining();
            }
            break;
        }
        case Step::Voice:
            if (auto picker = std::dynamic_pointer_cast<ui::PopUpButton>(control_)) {
                voice_ = picker->titleOfSelectedItem();
            } else {
                return;  // still asking the agent
            }
            break;
        case Step::DataSharing:
            // Reports 1 for on and 2 for off. The switch starts off, so pressing Continue without
            // touching it reports 2.
            if (d) d->setDataSharingOptInStatus(on() ? 1 : 2);
            break;
        case Step::Intelligence:
            if (d) d->userEnabledOstrame(on());
            break;
        case Step::Summaries:
            if (d) d->userEnabledNotificationSummarization(on());
            break;
        case Step::Done: return;
    }
    // step_ still names the step just finished, and the choices stored above already count in what
    // follows it.
    show(following(step_));
}

}  // namespace platform::voice
