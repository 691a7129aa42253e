/*
 * Keeps a StyledText for reading, measuring and accessibility, with kind_ recording the form it
 * was given in and html_ the source when that was HTML. The setters change these together, and
 * setRtf goes through setStyledText. Key edits pass through userDidEdit and setString, so the
 * first edit turns styled or HTML content into plain text.
 */
#include "platform/ui/controls/TextView.h"

#include "platform/ui/Application.h"
#include "platform/ui/RenderingService.h"
#include "platform/ui/text/HtmlText.h"
#include "platform/ui/text/RtfReader.h"

#include <algorithm>

namespace platform::ui {

TextView::TextView()
    : View({}, AccessibilityRole::TextArea),
      text(this, StyledText{}, Effect::Layout),
      editable(this, false),
      selectable(this, true),
      drawsBackground(this, false),
      font(this, Font::system(), Effect::Layout),
      textColor(this, std::nullopt),
      textContainerInset(this, Size{0, 0}, Effect::Layout) {}

void TextView::setString(std::string plain) {
    kind_ = TextKind::Plain;
    html_.clear();
    text.set(StyledText(std::move(plain)));
    // Runs whether or not the text differs, which covers the same words arriving in another form.
    noteChange(Effect::Layout);
}

void TextView::setStyledText(StyledText styled) {
    kind_ = TextKind::Styled;
    html_.clear();
    text.set(std::move(styled));
    noteChange(Effect::Layout);
}

void TextView::setHtml(std::string html) {
    kind_ = TextKind::Html;
    text.set(StyledText(HtmlText::plainText(html)));
    // Moved only after plainText has read it.
    html_ = std::move(html);
    noteChange(Effect::Layout);
}

bool TextView::setRtf(std::string_view rtf, std::string* error) {
    auto styled = RtfReader::read(rtf, error);
    if (!styled) return false;
    setStyledText(std::move(*styled));
    return true;
}

bool TextView::clickLink(const std::string& target) {
    bool found = false;
    if (kind_ == TextKind::Html) {
        // Looks for the target exactly as written in the source. The closing quote is part of the
        // search, so "page" does not match href="page2".
        found = html_.find("href=\"" + target + "\"") != std::string::npos ||
                html_.find("href='" + target + "'") != std::string::npos;
    } else {
        const auto links = text().links();
        found = std::find(links.begin(), links.end(), target) != links.end();
    }
    if (found) linkClicked.emit(target);
    return found;
}

Size TextView::sizeThatFits(Size proposal) const {
    auto& r = Application::shared().rendering();
    const Size inset = textContainerInset();
    // The inset applies on both sides: a proposal of 200 with an inset width of 10 measures the
    // text at 180. Without a proposed width, 0 is passed and the result is the measured width plus
    // 20.
    const double width = proposal.width > 0 ? std::max(0.0, proposal.width - 2 * inset.width) : 0;
    Size s = r.measureText(string(), font(), width);
    s.width += 2 * inset.width;
    s.height += 2 * inset.height;
    if (proposal.width > 0) s.width = proposal.width;
    return s;
}

bool TextView::keyDown(const Event& event) {
    if (!editable()) return false;
    std::string plain = string();
    if (event.key == Key::Backspace) {
        while (!plain.empty() && (static_cast<unsigned char>(plain.back()) & 0xC0) == 0x80) plain.pop_back();
        // The loop has removed the UTF-8 continuation bytes; this takes the lead byte, so a whole
        // code point goes.
        if (!plain.empty()) plain.pop_back();
    } else if (event.key == Key::Return) {
        plain += "\n";
    } else if ((event.key == Key::Character || event.key == Key::Space || event.key == Key::Tab) &&
               !event.characters.empty() && (event.modifiers & (CommandKey | ControlKey)) == 0) {
        plain += event.characters;
    } else {
        return false;
    }
    userDidEdit(std::move(plain));
    return true;
}

void TextView::userDidEdit(std::string plain) {
    platform::assertMainThread("ui::TextView::userDidEdit");
    // Stored before the signal, so listeners read the new text. Calling setString directly sends
    // no signal.
    setString(std::move(plain));
    textDidChange.emit();
}

}  // namespace platform::ui
