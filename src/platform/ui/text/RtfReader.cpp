/*
 * Reads RTF in one forward pass into styled text, or gives up with a message and a byte position.
 * Each '{' pushes a copy of the current group state and each '}' pops it, so formatting ends with
 * its group. Control words change the state on top of the stack, while characters pass through
 * character() and emit(), which append them to the result, collect them as a field instruction or
 * drop them. A field record carries the link target from the instruction group to the result group
 * that follows it.
 */
#include "platform/ui/text/RtfReader.h"

#include "platform/ui/text/Utf8.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace platform::ui {
namespace {

enum class Destination { Text, Skip, FieldInstruction };

struct GroupState {
    TextAttributes attributes;
    Destination destination = Destination::Text;
    int unicodeSkip = 1;
    int field = -1;  // index of the hyperlink field this group belongs to
};

// Kept outside the group states, because the instruction is gathered in one group and used in a
// sibling after that group was popped.
struct Field {
    std::string instruction;
    std::string target;
};

// Windows-1252 code points of the bytes 0x80 to 0x9F (0 where undefined).
constexpr std::array<std::uint16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Only 0x80 to 0x9F differ from the code point of the same number. Byte 0x93 is entry 0x13 and
// gives 0x201C; 0x81 is undefined and gives the replacement character 0xFFFD.
std::uint32_t cp1252(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) {
        const auto cp = kCp1252High[byte - 0x80];
        return cp ? cp : 0xFFFD;
    }
    return byte;
}

const std::set<std::string, std::less<>>& skippedDestinations() {
    static const std::set<std::string, std::less<>> names = {
        "fonttbl",   "colortbl",  "stylesheet", "info",     "pict",      "header",    "headerl",
        "headerr",   "headerf",   "footer",     "footerl",  "footerr",   "footerf",   "listtable",
        "listoverridetable",      "rsidtbl",    "generator", "xmlnstbl", "themedata", "colorschememapping",
        "latentstyles", "datastore", "object",  "filetbl",  "revtbl",    "footnote",  "annotation",
        "bkmkstart", "bkmkend",   "nonshppict", "shp",      "expandedcolortbl", "mmathPr"};
    return names;
}

// The target of a field instruction such as `HYPERLINK "https://x"`; empty
// for any other field.
std::string hyperlinkTarget(std::string_view instruction) {
    const auto start = instruction.find_first_not_of(" \t");
    if (start == std::string_view::npos || instruction.substr(start, 9) != "HYPERLINK") return {};
    const auto open = instruction.find('"', start + 9);
    if (open == std::string_view::npos) {
        // Without quotes the target is the next word, up to a blank or the end. An opening quote
        // that is never closed gives no target.
        const auto word = instruction.find_first_not_of(" \t", start + 9);
        if (word == std::string_view::npos) return {};
        const auto end = instruction.find_first_of(" \t", word);
        return std::string(instruction.substr(word, end == std::string_view::npos ? end : end - word));
    }
    const auto close = instruction.find('"', open + 1);
    if (close == std::string_view::npos) return {};
    return std::string(instruction.substr(open + 1, close - open - 1));
}

class Parser {
public:
    explicit Parser(std::string_view in) : in_(in) {}

    std::optional<StyledText> run(std::string* error) {
        if (in_.substr(0, 5) != "{\\rtf") return fail(error, "not an RTF document");
        while (pos_ < in_.size()) {
            const char c = in_[pos_];
            if (c == '{') {
                ++pos_;
                // Tested before the push, so the stack never holds more than kMaxDepth groups.
                if (static_cast<int>(stack_.size()) >= RtfReader::kMaxDepth)
                    return fail(error, "groups nested too deeply");
                stack_.push_back(stack_.empty() ? GroupState{} : stack_.back());
                // A \* seen before the brace must not apply to the first word of the new group.
                pendingIgnorable_ = false;
            } else if (c == '}') {
                ++pos_;
                if (stack_.empty()) return fail(error, "unbalanced closing brace");
                stack_.pop_back();
                // Fallback characters do not reach past the end of their group, so text after the
                // brace is not eaten.
                skipCount_ = 0;
                if (stack_.empty()) return text_;  // the document's outer group has ended
            } else if (c == '\\') {
                ++pos_;
                if (!controlSequence(error)) return std::nullopt;
            } else if (c == '\r' || c == '\n') {
                // Line breaks in the source are layout, not text, and do not count as fallback
                // characters either.
                ++pos_;
            } else {
                ++pos_;
                character(cp1252(static_cast<unsigned char>(c)));
            }
        }
        return fail(error, "unexpected end of document");
    }

private:
    std::optional<StyledText> fail(std::string* error, const char* what) {
        if (error) *error = std::string(what) + " (at byte " + std::to_string(pos_) + ")";
        return std::nullopt;
    }

    GroupState& state() { return stack_.back(); }

    void character(std::uint32_t cp) {
        if (stack_.empty()) return;
        if (skipCount_ > 0) {
            --skipCount_;
            return;
        }
        std::string utf8;
        appendUtf8(utf8, cp);
        emit(utf8);
    }

    void emit(const std::string& utf8) {
        if (stack_.empty()) return;
        auto& s = state();
        if (s.destination == Destination::Skip) return;
        if (s.destination == Destination::FieldInstruction) {
            if (s.field >= 0) fields_[static_cast<std::size_t>(s.field)].instruction += utf8;
            return;
        }
        // A copy, so that the link of the field does not stay in the group's own attributes.
        TextAttributes attributes = s.attributes;
        if (s.field >= 0) attributes.link = fields_[static_cast<std::size_t>(s.field)].target;
        text_.append(utf8, attributes);
    }

    // Entered with pos_ just past the backslash. False means that fail() has already been given
    // the error.
    bool controlSequence(std::string* error) {
        if (pos_ >= in_.size()) {
            fail(error, "backslash at end of document");
            return false;
        }
        const char c = in_[pos_];
        if (std::isalpha(static_cast<unsigned char>(c))) return controlWord();
        ++pos_;
        switch (c) {
            case '\\': character('\\'); break;
            case '{': character('{'); break;
            case '}': character('}'); break;
            case '~': character(0xA0); break;
            case '_': character(0x2011); break;
            case '-': break;  // optional hyphen
            case '\n':
            case '\r': paragraph(); break;
            // Only noted here: the next control word takes the mark, and if apply() does not
            // handle that word, the group is skipped.
            case '*': pendingIgnorable_ = true; break;
            case '\'': {
                // Both digits are checked first, since stoi would throw on text that is not a
                // number.
                if (pos_ + 2 > in_.size() || !std::isxdigit(static_cast<unsigned char>(in_[pos_])) ||
                    !std::isxdigit(static_cast<unsigned char>(in_[pos_ + 1]))) {
                    fail(error, "bad \\' escape");
                    return false;
                }
                const auto byte = static_cast<unsigned char>(std::stoi(std::string(in_.substr(pos_, 2)), nullptr, 16));
                pos_ += 2;
                character(cp1252(byte));
                break;
            }
            default: break;  // other control symbols carry nothing we show
        }
        return true;
    }

    // A word is letters, an optional number and at most one space, which belongs to the word:
    // \fs24 Hi gives fs, 24 and the text Hi. A second space would be text.
    bool controlWord() {
        const std::size_t start = pos_;
        while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_]))) ++pos_;
        const std::string word(in_.substr(start, pos_ - start));
        std::optional<long> param;
        const std::size_t numStart = pos_;
        if (pos_ < in_.size() && (in_[pos_] == '-' || std::isdigit(static_cast<unsigned char>(in_[pos_])))) {
            ++pos_;
            while (pos_ < in_.size() && pos_ - numStart < 10 && std::isdigit(static_cast<unsigned char>(in_[pos_])))
                ++pos_;
            const std::string digits(in_.substr(numStart, pos_ - numStart));
            // A minus sign with no digits leaves param empty; stol would throw on it.
            if (digits != "-") param = std::stol(digits);
        }
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
        if (stack_.empty()) return true;
        const bool ignorable = std::exchange(pendingIgnorable_, false);
        apply(word, param, ignorable);
        return true;
    }

    void paragraph() { emitRaw("\n"); }

    // Text produced by a control word, which the \uN skip count never eats.
    void emitRaw(const std::string& utf8) { emit(utf8); }

    void unicode(long value) {
        // Negative parameters stand for the upper half of the 16-bit range: -10179 + 65536 =
        // 55357, which is 0xD83D.
        std::uint32_t unit = static_cast<std::uint32_t>(value < 0 ? value + 65536 : value) & 0xFFFF;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            highSurrogate_ = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF && highSurrogate_) {
            const std::uint32_t cp = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00);
            highSurrogate_ = 0;
            std::string utf8;
            appendUtf8(utf8, cp);
            emit(utf8);
        } else {
            highSurrogate_ = 0;
            std::string utf8;
            appendUtf8(utf8, unit);
            emit(utf8);
        }
        skipCount_ = state().unicodeSkip;
    }

    void apply(const std::string& word, std::optional<long> param, bool ignorable) {
        auto& s = state();
        const bool on = !param || *param != 0;
        if (word == "par" || word == "line" || word == "sect" || word == "page") return paragraph();
        if (word == "tab") return emitRaw("\t");
        if (word == "b") { s.attributes.bold = on; return; }
        if (word == "i") { s.attributes.italic = on; return; }
        if (word == "ul") { s.attributes.underline = on; return; }
        if (word == "ulnone") { s.attributes.underline = false; return; }
        if (word == "plain") {
            const std::string link = s.attributes.link;
            s.attributes = {};
            s.attributes.link = link;
            return;
        }
        if (word == "fs") {
            // The parameter is in half points: \fs24 is 12. Values outside 1 to 3999 leave the
            // size as it was.
            if (param && *param > 0 && *param < 4000) s.attributes.fontSize = static_cast<double>(*param) / 2.0;
            return;
        }
        if (word == "u") { if (param) unicode(*param); return; }
        if (word == "uc") { if (param && *param >= 0 && *param < 10) s.unicodeSkip = static_cast<int>(*param); return; }
        if (word == "emdash") return emitRaw("\u2014");
        if (word == "endash") return emitRaw("\u2013");
        if (word == "bullet") return emitRaw("\u2022");
        if (word == "lquote") return emitRaw("\u2018");
        if (word == "rquote") return emitRaw("\u2019");
        if (word == "ldblquote") return emitRaw("\u201C");
        if (word == "rdblquote") return emitRaw("\u201D");
        if (word == "field") {
            // Groups opened inside the field copy this index, so its instruction and result groups
            // both find the record. An index stays valid when fields_ grows, where a pointer might
            // not.
            fields_.push_back({});
            s.field = static_cast<int>(fields_.size() - 1);
            return;
        }
        if (word == "fldinst") {
            s.destination = s.field >= 0 ? Destination::FieldInstruction : Destination::Skip;
            return;
        }
        if (word == "fldrslt") {
            if (s.field >= 0) {
                auto& field = fields_[static_cast<std::size_t>(s.field)];
                // The target is worked out once the instruction has been gathered, so the
                // instruction must come before the result; text emitted before this point gets an
                // empty link.
                field.target = hyperlinkTarget(field.instruction);
            }
            s.destination = Destination::Text;
            return;
        }
        // Words handled above have returned by now, so a \* before fldinst does not skip the
        // instruction. An unknown word without \* is ignored and the text of its group stays.
        if (ignorable || skippedDestinations().count(word)) s.destination = Destination::Skip;
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    std::vector<GroupState> stack_;
    std::vector<Field> fields_;
    StyledText text_;
    bool pendingIgnorable_ = false;
    int skipCount_ = 0;
    std::uint32_t highSurrogate_ = 0;
};

}  // namespace

std::optional<StyledText> RtfReader::read(std::string_view rtf, std::string* error) {
    // A new parser for each call, so nothing carries over between documents.
    return Parser(rtf).run(error);
}

}  // namespace platform::ui
