/*
 * Turns HTML into plain text in one forward pass, without building a tree. The loop in run() hands
 * each '<' to tag(), each '&' to entity() and other bytes to text(), and the read position moves
 * on with them. What reaches the output depends on shared state: a pending space, the depth of
 * hidden elements and the depth of pre elements. There is no error result; malformed input is
 * dropped or taken literally.
 */
#include "platform/ui/text/HtmlText.h"

#include "platform/ui/text/Utf8.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>

namespace platform::ui {
namespace {

const std::map<std::string, std::uint32_t, std::less<>>& namedEntities() {
    static const std::map<std::string, std::uint32_t, std::less<>> m = {
        {"amp", '&'},     {"lt", '<'},       {"gt", '>'},       {"quot", '"'},     {"apos", '\''},
        {"nbsp", 0xA0},   {"copy", 0xA9},    {"reg", 0xAE},     {"trade", 0x2122}, {"hellip", 0x2026},
        {"mdash", 0x2014}, {"ndash", 0x2013}, {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C},
        {"rdquo", 0x201D}, {"bull", 0x2022},  {"middot", 0xB7},  {"euro", 0x20AC}};
    return m;
}

const std::set<std::string, std::less<>>& blockElements() {
    static const std::set<std::string, std::less<>> s = {
        "p",  "div", "h1", "h2",    "h3",    "h4",         "h5",      "h6",    "ul",     "ol",
        "li", "tr",  "table", "blockquote", "section", "article", "header", "footer", "pre", "dl",
        "dt", "dd",  "hr", "body",  "html",  "nav",        "main",    "figure", "address"};
    return s;
}

const std::set<std::string, std::less<>>& hiddenElements() {
    static const std::set<std::string, std::less<>> s = {"head", "script", "style", "template", "title", "noscript"};
    return s;
}

class Renderer {
public:
    explicit Renderer(std::string_view in) : in_(in) {}

    std::string run() {
        while (pos_ < in_.size()) {
            const char c = in_[pos_];
            if (c == '<') {
                tag();
            } else if (c == '&') {
                entity();
            } else {
                ++pos_;
                text(std::string(1, c));
            }
        }
        // No trailing blank lines.
        while (!out_.empty() && (out_.back() == '\n' || out_.back() == ' ')) out_.pop_back();
        return out_;
    }

private:
    void text(const std::string& s) {
        if (hiddenDepth_ > 0) return;
        for (char ch : s) {
            const bool space = ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f';
            if (space && preDepth_ == 0) {
                // Whitespace is only noted here and comes out as one space before the next visible
                // character, so "a", three spaces and "b" give "a b". At the start of the output
                // or of a line it is dropped.
                pendingSpace_ = true;
                continue;
            }
            if (pendingSpace_ && !out_.empty() && out_.back() != '\n') out_ += ' ';
            pendingSpace_ = false;
            out_ += ch;
        }
    }

    // A paragraph break adds a newline only if the line is not already ended, so the end of one
    // block and the start of the next give one between them; a br adds one each time. Nothing is
    // added before the first text.
    void lineBreak(bool paragraph) {
        if (hiddenDepth_ > 0) return;
        pendingSpace_ = false;
        while (!out_.empty() && out_.back() == ' ') out_.pop_back();
        if (out_.empty()) return;
        if (paragraph) {
            if (out_.back() != '\n') out_ += '\n';
        } else {
            out_ += '\n';
        }
    }

    void entity() {
        const auto end = in_.find(';', pos_);
        // A reference must end within 12 bytes of the '&'. Otherwise, as in "a & b", the '&' is
        // literal and only it is consumed, so the rest is read as usual.
        if (end == std::string_view::npos || end - pos_ > 12) {
            ++pos_;
            text("&");
            return;
        }
        const std::string_view name = in_.substr(pos_ + 1, end - pos_ - 1);
        std::string decoded;
        if (!name.empty() && name[0] == '#') {
            std::uint32_t cp = 0;
            bool ok = name.size() > 1;
            const bool hex = ok && (name[1] == 'x' || name[1] == 'X');
            for (std::size_t i = hex ? 2 : 1; ok && i < name.size(); ++i) {
                const int d = std::isdigit(static_cast<unsigned char>(name[i])) ? name[i] - '0'
                              : hex && std::isxdigit(static_cast<unsigned char>(name[i]))
                                  ? std::tolower(static_cast<unsigned char>(name[i])) - 'a' + 10
                                  : -1;
                // The range is tested before the multiplication, so cp is at most 0x10FFFF there
                // and cannot overflow 32 bits. The hex digits 41 give 4 and then 4 * 16 + 1 = 65.
                if (d < 0 || cp > 0x10FFFF) ok = false;
                else cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
            }
            if (!ok) {
                ++pos_;
                text("&");
                return;
            }
            appendUtf8(decoded, cp);
        } else if (auto it = namedEntities().find(name); it != namedEntities().end()) {
            appendUtf8(decoded, it->second);
        } else {
            ++pos_;
            text("&");
            return;
        }
        pos_ = end + 1;
        // A no-break space is kept even where whitespace collapses.
        if (decoded == "\u00A0") {
            if (hiddenDepth_ == 0) {
                if (pendingSpace_ && !out_.empty() && out_.back() != '\n') out_ += ' ';
                pendingSpace_ = false;
                out_ += decoded;
            }
            return;
        }
        // Decoded text is not scanned again, so an escaped '<' comes out as a character and does
        // not start a tag.
        text(decoded);
    }

    void tag() {
        // Comments are taken first because they may contain '>'. One without an end swallows the
        // rest of the input, as does a tag without '>'.
        if (in_.substr(pos_, 4) == "<!--") {
            const auto end = in_.find("-->", pos_ + 4);
            pos_ = end == std::string_view::npos ? in_.size() : end + 3;
            return;
        }
        const auto end = in_.find('>', pos_);
        if (end == std::string_view::npos) {
            pos_ = in_.size();
            return;
        }
        std::string_view body = in_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = end + 1;
        if (body.empty() || body[0] == '!' || body[0] == '?') return;
        const bool closing = body[0] == '/';
        if (closing) body.remove_prefix(1);
        std::string name;
        for (char ch : body) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) break;
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        const bool selfClosing = !body.empty() && body.back() == '/';
        if (hiddenElements().count(name)) {
            // The depth stops at 0, since a stray end tag would otherwise cancel the next hidden
            // element and show its content. A self-closed element has no end tag to lower the
            // depth again, so it does not raise it.
            if (closing) hiddenDepth_ = std::max(0, hiddenDepth_ - 1);
            else if (!selfClosing) ++hiddenDepth_;
            return;
        }
        if (name == "br") return lineBreak(false);
        if (name == "pre") preDepth_ = closing ? std::max(0, preDepth_ - 1) : preDepth_ + 1;
        if (name == "td" || name == "th") {
            // Outside pre this space collapses like others: cells a and b give "a b", and the
            // first cell of a row gets none.
            if (!closing) text(" ");
            return;
        }
        if (blockElements().count(name)) {
            lineBreak(true);
            // Written straight to out_, so the hidden check that text() makes has to be repeated
            // here.
            if (name == "li" && !closing && hiddenDepth_ == 0) out_ += "\u2022 ";
        }
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    std::string out_;
    bool pendingSpace_ = false;
    int hiddenDepth_ = 0;
    int preDepth_ = 0;
};

}  // namespace

std::string HtmlText::plainText(std::string_view html) { return Renderer(html).run(); }

}  // namespace platform::ui
