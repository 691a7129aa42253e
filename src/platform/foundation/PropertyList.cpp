/*
 * Converts between XML property-list text and Value trees, in both directions. For reading, parse
 * makes a Reader, which lets pugixml build a document tree, finds the single root and descends
 * through readValue, with containers calling back into it one level deeper. The first fault is
 * stored as a message and a false result travels straight up, so a partly read value is never
 * returned. For writing, serialize makes a Writer that walks the value and appends to a single
 * string. Both objects serve one call and are then dropped, so calls share no state.
 */
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/Base64.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace platform::plist {

namespace {

// Deeper documents are refused: each level costs stack in the reader and in
// the value's destructor.
constexpr int kMaxDepth = 512;

// Keep white-space-only text too, so "<string> </string>" reads as a blank
// and not as an empty string.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata;

constexpr std::string_view kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<plist version=\"1.0\">\n";
constexpr std::string_view kFooter = "</plist>\n";

// Characters of base64 per line of a <data> element.
constexpr std::size_t kDataLineLength = 68;

// The four characters XML itself counts as white space; the answer does not depend on the locale.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The result is a view into the same storage as `s`, and is empty when `s` is all white space.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// pugixml keeps CDATA sections as nodes of their own kind, so both kinds have to count as text.
bool isText(pugi::xml_node node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// An empty text node is blank too, because the loop then finds nothing to object to.
bool isBlank(pugi::xml_node node) {
    if (!isText(node)) return false;
    for (const char* p = node.value(); *p; ++p) {
        if (!isSpace(*p)) return false;
    }
    return true;
}

// Only `a` is folded to lower case, so `b` must already be lower case: "NaN" matches "nan", but
// nothing with a capital letter matches "NaN".
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

enum class Element { Key, String, Integer, Real, True, False, Date, Data, Array, Dict, Other };

// The kind of an element node, by its name; Other for text and unknown names.
Element elementOf(pugi::xml_node node) {
    if (node.type() != pugi::node_element) return Element::Other;
    const char* name = node.name();
    // The switch has already matched the first character, so the comparison starts at the second.
    // It runs only inside a matched case, where the name has at least one character and `name + 1`
    // is valid.
    const auto is = [name](const char* candidate) { return std::strcmp(name + 1, candidate + 1) == 0; };
    switch (name[0]) {
        case 'k': return is("key") ? Element::Key : Element::Other;
        case 's': return is("string") ? Element::String : Element::Other;
        case 'i': return is("integer") ? Element::Integer : Element::Other;
        case 'r': return is("real") ? Element::Real : Element::Other;
        case 't': return is("true") ? Element::True : Element::Other;
        case 'f': return is("false") ? Element::False : Element::Other;
        case 'a': return is("array") ? Element::Array : Element::Other;
        case 'd':
            if (is("dict")) return Element::Dict;
            if (is("date")) return Element::Date;
            return is("data") ? Element::Data : Element::Other;
        default: return Element::Other;
    }
}

// Reads a document tree into a value, element by element, stopping at the
// first fault with a message that names the element and its line.
class Reader {
public:
    // Keeps a view and not a copy, so the caller's text must outlive the reader; it is needed
    // after parsing to count lines for messages.
    explicit Reader(std::string_view xml) : xml_(xml) {}

    std::optional<Value> read(std::string& error);

private:
    bool load(pugi::xml_document& doc);
    // The document's one root element when it is <plist>.
    pugi::xml_node plistElement(const pugi::xml_document& doc);
    std::optional<Value> readPlist(pugi::xml_node plist);
    bool readValue(pugi::xml_node node, int depth, Value& out);
    bool readDictionary(pugi::xml_node node, int depth, Value& out);
    bool readArray(pugi::xml_node node, int depth, Value& out);
    bool readEmpty(pugi::xml_node node);
    bool readInteger(pugi::xml_node node, Value& out);
    bool readReal(pugi::xml_node node, Value& out);
    bool readDate(pugi::xml_node node, Value& out);
    bool readData(pugi::xml_node node, Value& out);
    // The character data of a leaf element: a view into the tree, or into
    // `scratch` when it comes in several pieces (text around a CDATA section).
    std::optional<std::string_view> text(pugi::xml_node node, std::string& scratch);
    // The next child that is not white space between elements.
    pugi::xml_node nextChild(pugi::xml_node after, pugi::xml_node parent);

    bool fail(pugi::xml_node node, std::string message);
    int lineOf(std::ptrdiff_t offset) const;

    std::string_view xml_;
    // Whether the input was UTF-8. pugixml converts other encodings before parsing, so its offsets
    // then no longer match positions in `xml_`, and messages leave the line number out.
    bool utf8_ = true;
    std::string error_;
};

// The document tree lives only for this call. Views handed out by text() may point into it, so
// everything stored in a Value has to be copied out before returning. `error` is written only on
// failure.
std::optional<Value> Reader::read(std::string& error) {
    pugi::xml_document doc;
    std::optional<Value> value;
    if (load(doc)) {
        if (const pugi::xml_node plist = plistElement(doc)) value = readPlist(plist);
    }
    if (!value) error = error_;
    return value;
}

bool Reader::load(pugi::xml_document& doc) {
    // Tested before parsing so that a binary list gets a message of its own and not a general
    // complaint about malformed XML.
    if (xml_.substr(0, 6) == "bplist") {
        error_ = "binary property lists are not read, only XML ones";
        return false;
    }
    // load_buffer parses a copy of its own, so `xml_` stays as given and line feeds can still be
    // counted in it.
    const pugi::xml_parse_result result = doc.load_buffer(xml_.data(), xml_.size(), kParseOptions);
    // Has to be set before any message is built, since both the message below and fail() decide by
    // it whether to give a line.
    utf8_ = result.encoding == pugi::encoding_utf8;
    if (result) return true;
    if (result.status == pugi::status_no_document_element) {
        error_ = "not an XML document: no root element";
    } else {
        error_ = fmt::format("malformed XML{}: {}", utf8_ ? fmt::format(" at line {}", lineOf(result.offset)) : "",
                             result.description());
    }
    return false;
}

// pugixml accepts several top-level elements, so uniqueness is checked here. The result is a null
// node after a fault, which read() takes as failure.
pugi::xml_node Reader::plistElement(const pugi::xml_document& doc) {
    pugi::xml_node root;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) continue;
        if (root) {
            fail(n, "more than one root element");
            return {};
        }
        root = n;
    }
    // A root was found by this point, because load() has already refused a document without any
    // element.
    if (std::strcmp(root.name(), "plist") != 0) {
        fail(root, fmt::format("the root element is <{}>, not <plist>", root.name()));
        return {};
    }
    return root;
}

std::optional<Value> Reader::readPlist(pugi::xml_node plist) {
    // A null `after` asks nextChild for the first child.
    const pugi::xml_node first = nextChild({}, plist);
    if (!first) {
        fail(plist, "<plist> holds no value");
        return std::nullopt;
    }
    Value value;
    // The outermost value counts as level 1, not 0, so kMaxDepth is the number of levels a
    // document may have.
    if (!readValue(first, 1, value)) return std::nullopt;
    // Stray text after the value counts as an extra as well; only blank text is passed over.
    if (const pugi::xml_node extra = nextChild(first, plist)) {
        fail(extra, "<plist> holds more than one value");
        return std::nullopt;
    }
    return value;
}

// kParseOptions keeps blank text for the sake of strings, so the line breaks and indentation
// between elements also appear as nodes. The container readers must step with this method, or they
// would meet that text where an element belongs.
pugi::xml_node Reader::nextChild(pugi::xml_node after, pugi::xml_node parent) {
    pugi::xml_node n = after ? after.next_sibling() : parent.first_child();
    while (n && isBlank(n)) n = n.next_sibling();
    return n;
}

// Reads one value of any kind into `out`. On a false result `out` may already have been changed
// and must not be used; the message is in `error_`.
bool Reader::readValue(pugi::xml_node node, int depth, Value& out) {
    if (node.type() != pugi::node_element) {
        // Quotes at most 40 bytes, so that a long stray text does not fill the message.
        return fail(node, fmt::format("text \"{}\" outside a value element", trimmed(node.value()).substr(0, 40)));
    }
    // Checked before descending, so the recursion stops at the limit. 512 nested arrays are
    // accepted, but a value inside the innermost one is at level 513 and is refused.
    if (depth > kMaxDepth) return fail(node, fmt::format("nested deeper than {} levels", kMaxDepth));
    switch (elementOf(node)) {
        case Element::String: {
            std::string scratch;
            auto t = text(node, scratch);
            if (!t) return false;
            // An empty scratch means the text is a view into the tree, or empty, and has to be
            // copied. Otherwise the view points into scratch, which can be moved; `*t` must not be
            // read after that.
            out = scratch.empty() ? Value(std::string(*t)) : Value(std::move(scratch));
            return true;
        }
        case Element::Dict: return readDictionary(node, depth, out);
        case Element::Array: return readArray(node, depth, out);
        case Element::Integer: return readInteger(node, out);
        case Element::Real: return readReal(node, out);
        // The value is set first, and readEmpty then decides whether the element is accepted at
        // all.
        case Element::True: out = Value(true); return readEmpty(node);
        case Element::False: out = Value(false); return readEmpty(node);
        case Element::Date: return readDate(node, out);
        case Element::Data: return readData(node, out);
        case Element::Key: return fail(node, "<key> outside a <dict>");
        case Element::Other: break;
    }
    return fail(node, fmt::format("unknown element <{}>", node.name()));
}

// Takes the children in pairs, a key and then its value. Each step checks its half of the pair, so
// a missing key and a missing value get different messages.
bool Reader::readDictionary(pugi::xml_node node, int depth, Value& out) {
    Dictionary dict;
    for (pugi::xml_node child = nextChild({}, node); child; child = nextChild(child, node)) {
        if (elementOf(child) != Element::Key) {
            return fail(child, fmt::format("<dict> holds {} where a <key> belongs",
                                           child.type() == pugi::node_element ? fmt::format("<{}>", child.name())
                                                                              : std::string("text")));
        }
        std::string scratch;
        auto key = text(child, scratch);
        if (!key) return false;
        const pugi::xml_node valueNode = nextChild(child, node);
        // `*key` may be a view into scratch, so it is good for messages only until scratch is
        // moved below.
        if (!valueNode) return fail(child, fmt::format("key \"{}\" has no value", *key));
        // Two keys in a row: the message names the first key, which lacks the value, while its
        // line is that of the second.
        if (elementOf(valueNode) == Element::Key) {
            return fail(valueNode, fmt::format("key \"{}\" has no value", *key));
        }
        Value value;
        if (!readValue(valueNode, depth + 1, value)) return false;
        // A repeated key keeps its last value, as other readers do.
        if (scratch.empty()) scratch.assign(*key);
        // By now scratch owns the key, whichever way text() delivered it. The end() hint suits
        // keys that arrive in sorted order, as they do in files written by Writer.
        dict.insert_or_assign(dict.end(), std::move(scratch), std::move(value));
        // Leaves the loop standing on the value, so its step moves on to the next key.
        child = valueNode;
    }
    out = Value(std::move(dict));
    return true;
}

// Keeps the items in document order. An element without children gives an empty array, not a null
// value.
bool Reader::readArray(pugi::xml_node node, int depth, Value& out) {
    Array array;
    for (pugi::xml_node child = nextChild({}, node); child; child = nextChild(child, node)) {
        Value value;
        if (!readValue(child, depth + 1, value)) return false;
        array.push_back(std::move(value));
    }
    out = Value(std::move(array));
    return true;
}

// White space is tolerated, so "<true> </true>" is accepted; the fault is reported at the
// offending child.
bool Reader::readEmpty(pugi::xml_node node) {
    if (pugi::xml_node child = nextChild({}, node)) {
        return fail(child, fmt::format("<{}> must be empty", node.name()));
    }
    return true;
}

// Splits off the sign and reads the digits as an unsigned magnitude. That leaves room for the full
// unsigned range and for -2^63, whose magnitude is one more than the largest signed integer.
bool Reader::readInteger(pugi::xml_node node, Value& out) {
    std::string scratch;
    auto raw = text(node, scratch);
    if (!raw) return false;
    std::string_view t = trimmed(*raw);
    const bool negative = !t.empty() && t.front() == '-';
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) t.remove_prefix(1);
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude);
    // On overflow from_chars still moves `end` past all the digits. Twenty nines therefore pass
    // this test and are reported below as too wide, while twenty nines followed by "x" fail here
    // as no number. A second sign, as in "--5", fails too, since an unsigned conversion takes
    // none.
    if (t.empty() || end != t.data() + t.size() || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
        return fail(node, fmt::format("<integer> holds \"{}\", not a whole decimal number", trimmed(*raw)));
    }
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // A negative number may reach 9223372036854775808 (kMax + 1), a positive one the whole
    // unsigned range.
    if (ec == std::errc::result_out_of_range || (negative && magnitude > kMax + 1)) {
        return fail(node, fmt::format("<integer> {} does not fit in 64 bits", trimmed(*raw)));
    }
    if (negative) {
        // The magnitude 2^63 has no positive signed counterpart to negate, so the minimum is given
        // directly.
        out = Value(magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                          : -static_cast<std::int64_t>(magnitude));
    } else if (magnitude > kMax) {
        // Unsigned 64-bit values beyond the signed range have no integer here;
        // they read as the nearest real rather than as a wrapped negative number.
        out = Value(static_cast<double>(magnitude));
    } else {
        out = Value(static_cast<std::int64_t>(magnitude));
    }
    return true;
}

// Tries the words for NaN and infinity first, then a decimal number that must use up the whole
// trimmed text.
bool Reader::readReal(pugi::xml_node node, Value& out) {
    std::string scratch;
    auto raw = text(node, scratch);
    if (!raw) return false;
    const std::string_view t = trimmed(*raw);
    const bool negative = !t.empty() && t.front() == '-';
    std::string_view magnitude = t;
    if (!magnitude.empty() && (magnitude.front() == '-' || magnitude.front() == '+')) magnitude.remove_prefix(1);
    // The sign is accepted but dropped, so "-nan" reads like "nan".
    if (equalsIgnoringCase(magnitude, "nan")) {
        out = Value(std::numeric_limits<double>::quiet_NaN());
        return true;
    }
    if (equalsIgnoringCase(magnitude, "inf") || equalsIgnoringCase(magnitude, "infinity")) {
        out = Value(negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
        return true;
    }
    // from_chars reads a leading minus itself, but no plus.
    const std::string_view number = negative ? t : magnitude;
    double d = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), d);
    // One sign has been removed from `magnitude`, so another one at its front is a fault. Without
    // this test "+-5" would be handed to from_chars as "-5" and accepted.
    const bool badSign = magnitude.empty() || magnitude.front() == '-' || magnitude.front() == '+';
    if (badSign || end != number.data() + number.size() ||
        (ec != std::errc() && ec != std::errc::result_out_of_range)) {
        return fail(node, fmt::format("<real> holds \"{}\", not a number", t));
    }
    // from_chars leaves `d` at 0 when the number is out of range, so a second conversion tells the
    // cases apart: "1e999" becomes infinity and "1e-999" zero. The view has no terminator, hence
    // the copy for strtod.
    if (ec == std::errc::result_out_of_range) {
        // Beyond a double: infinity, or zero for a tiny value, as strtod gives.
        d = std::strtod(std::string(number).c_str(), nullptr);
    }
    out = Value(d);
    return true;
}

// Removes the white space around the text and leaves the choice of accepted forms to
// Date::fromISO8601.
bool Reader::readDate(pugi::xml_node node, Value& out) {
    std::string scratch;
    auto raw = text(node, scratch);
    if (!raw) return false;
    auto date = Date::fromISO8601(trimmed(*raw));
    if (!date) return fail(node, fmt::format("<date> holds \"{}\", not an ISO 8601 date", trimmed(*raw)));
    out = Value(*date);
    return true;
}

bool Reader::readData(pugi::xml_node node, Value& out) {
    std::string scratch;
    auto raw = text(node, scratch);
    if (!raw) return false;
    // The text goes in untrimmed: line breaks and indentation inside a <data> element are left to
    // the decoder.
    auto bytes = base64::decode(*raw);
    if (!bytes) return fail(node, "<data> holds text that is not base64");
    out = Value(std::move(*bytes));
    return true;
}

// Gives an empty view for an element without children, a view into the tree for a single piece of
// text, and otherwise the pieces joined in `scratch`: "a<![CDATA[b]]>c" gives "abc". The view is
// good only while the tree and `scratch` live unchanged. Nothing is trimmed, since blanks matter
// in strings and keys.
std::optional<std::string_view> Reader::text(pugi::xml_node node, std::string& scratch) {
    pugi::xml_node child = node.first_child();
    if (!child) return std::string_view();
    // A lone child that is an element does not stop here but goes on to the loop, which reports
    // it.
    if (isText(child) && !child.next_sibling()) return std::string_view(child.value());
    scratch.clear();
    for (; child; child = child.next_sibling()) {
        if (!isText(child)) {
            fail(child, fmt::format("<{}> holds the element <{}>", node.name(), child.name()));
            return std::nullopt;
        }
        scratch += child.value();
    }
    return std::string_view(scratch);
}

// Always gives false, so a caller can record the fault and leave in one statement. Each call
// replaces the message, so callers must return at once to keep the first fault.
bool Reader::fail(pugi::xml_node node, std::string message) {
    // offset_debug gives a negative number when the node has no known position.
    if (utf8_ && node.offset_debug() >= 0) {
        error_ = fmt::format("line {}: {}", lineOf(node.offset_debug()), message);
    } else {
        error_ = std::move(message);
    }
    return false;
}

int Reader::lineOf(std::ptrdiff_t offset) const {
    const auto end = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, offset));
    int line = 1;
    for (std::size_t i = 0; i < end && i < xml_.size(); ++i) {
        if (xml_[i] == '\n') ++line;
    }
    return line;
}

// Writes a value as text directly, without building a document tree.
class Writer {
public:
    // Good for one call only, since the result is moved out of `out_`.
    std::string write(const Value& value);

private:
    void writeValue(const Value& value, int depth);
    void writeDictionary(const Dictionary& dict, int depth);
    void writeArray(const Array& array, int depth);
    void writeData(const Data& data, int depth);
    void writeReal(double d);
    void writeElement(std::string_view name, std::string_view text);
    void indent(int depth) { out_.append(static_cast<std::size_t>(depth), '\t'); }
    void escaped(std::string_view text);

    std::string out_;
};

// About the length of the text of `value` at `depth`, so the output is
// allocated once.
std::size_t estimatedSize(const Value& value, int depth) {
    // One tab per level plus the line feed that ends the line.
    const auto indentation = static_cast<std::size_t>(depth) + 1;
    switch (value.type()) {
        // The string "hello" at depth 2 is estimated at 3 + 18 + 5 = 26 characters and takes 25.
        // Escapes are not counted, so text full of "&" can outgrow the estimate; that costs a
        // reallocation and nothing else.
        case Value::Type::String: return indentation + 18 + value.stringValue()->size();
        // Base64 turns three bytes into four characters; the last factor allows for what is added
        // to each line.
        case Value::Type::Data: return indentation * 3 + 16 + value.dataValue()->size() * 4 / 3 * 71 / 68;
        case Value::Type::Array: {
            std::size_t size = indentation * 2 + 16;
            for (const auto& item : *value.arrayValue()) size += estimatedSize(item, depth + 1);
            return size;
        }
        case Value::Type::Dictionary: {
            std::size_t size = indentation * 2 + 14;
            for (const auto& [key, item] : *value.dictionaryValue()) {
                size += indentation + 13 + key.size() + estimatedSize(item, depth + 1);
            }
            return size;
        }
        // The remaining kinds are short, so a flat allowance does for them.
        default: return indentation + 40;
    }
}

std::string Writer::write(const Value& value) {
    out_.reserve(kHeader.size() + kFooter.size() + estimatedSize(value, 0));
    out_ += kHeader;
    // Depth 0 puts the outermost value at the left margin, level with <plist>.
    writeValue(value, 0);
    out_ += kFooter;
    // `out_` is a member, so without the explicit move the whole text would be copied.
    return std::move(out_);
}

// Puts the indentation before a value and the line feed after it. The container writers therefore
// start in the middle of a line and end right after their closing tag; adding a line feed there
// would leave blank lines.
void Writer::writeValue(const Value& value, int depth) {
    indent(depth);
    switch (value.type()) {
        // This reads back as an empty string, so a null does not survive a round trip.
        case Value::Type::Null: out_ += "<string></string>"; break;
        case Value::Type::Bool: out_ += *value.boolValue() ? "<true/>" : "<false/>"; break;
        case Value::Type::Integer:
            out_ += "<integer>";
            fmt::format_to(std::back_inserter(out_), "{}", *value.integerValue());
            out_ += "</integer>";
            break;
        case Value::Type::Real: writeReal(*value.realValue()); break;
        case Value::Type::String: writeElement("string", *value.stringValue()); break;
        case Value::Type::Date: writeElement("date", value.dateValue()->iso8601()); break;
        case Value::Type::Data: writeData(*value.dataValue(), depth); break;
        case Value::Type::Array: writeArray(*value.arrayValue(), depth); break;
        case Value::Type::Dictionary: writeDictionary(*value.dictionaryValue(), depth); break;
    }
    out_ += '\n';
}

// Keys and values stand on lines of their own, one level deeper than the dictionary. The key's
// indentation and line feed are added here, because writeElement writes neither.
void Writer::writeDictionary(const Dictionary& dict, int depth) {
    if (dict.empty()) {
        out_ += "<dict/>";
        return;
    }
    out_ += "<dict>\n";
    for (const auto& [key, value] : dict) {
        indent(depth + 1);
        writeElement("key", key);
        out_ += '\n';
        writeValue(value, depth + 1);
    }
    // The opening tag was indented by writeValue, but the closing one is on a new line and needs
    // its own tabs.
    indent(depth);
    out_ += "</dict>";
}

// Unlike a dictionary it adds nothing around its items, as writeValue completes each line.
void Writer::writeArray(const Array& array, int depth) {
    if (array.empty()) {
        out_ += "<array/>";
        return;
    }
    out_ += "<array>\n";
    for (const auto& value : array) writeValue(value, depth + 1);
    indent(depth);
    out_ += "</array>";
}

// The encoded lines are indented as far as the tags, not one level deeper.
void Writer::writeData(const Data& data, int depth) {
    if (data.empty()) {
        out_ += "<data></data>";
        return;
    }
    out_ += "<data>\n";
    const std::string prefix(static_cast<std::size_t>(depth), '\t');
    // A full line of 68 characters holds 17 groups of four, that is 51 bytes, so a group is never
    // split across lines. Any line feed after the last line has to come from encodeLines, as none
    // is added here.
    base64::encodeLines(data, out_, kDataLineLength, prefix);
    out_ += prefix;
    out_ += "</data>";
}

void Writer::writeReal(double d) {
    out_ += "<real>";
    // Handled apart because fmt also writes the sign of a NaN, which would give "-nan" for some
    // values.
    if (std::isnan(d)) {
        out_ += "nan";
    } else {
        // The shortest text that reads back as the same double ("inf" and
        // "-inf" for the infinities).
        fmt::format_to(std::back_inserter(out_), "{}", d);
    }
    out_ += "</real>";
}

// Only the text is escaped. The name is written as it is, so it must be a plain element name, as
// the callers' literals are.
void Writer::writeElement(std::string_view name, std::string_view text) {
    out_ += '<';
    out_ += name;
    out_ += '>';
    escaped(text);
    out_ += "</";
    out_ += name;
    out_ += '>';
}

// The length of the valid UTF-8 sequence of a character allowed in XML at the
// start of `s`, or 0.
std::size_t validXMLCharacterLength(std::string_view s) {
    // Reads the first byte unchecked further down, so `s` must not be empty.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    std::size_t length = 0;
    char32_t code = 0;
    // The lead bytes C0 and C1 could only begin overlong forms and F5 upwards would pass U+10FFFF,
    // so they are left out. ASCII also gives 0; the caller deals with it beforehand.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2, code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3, code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4, code = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid.
    if (s.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits. For E2 82 AC the code goes from 0x2 to 0x82 and
        // then to 0x20AC, the euro sign.
        code = (code << 6) | (b(i) & 0x3F);
    }
    // Catches codes written with more bytes than they need: E0 80 80 decodes to 0, below the 0x800
    // where three-byte forms begin.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // U+FFFE and U+FFFF are well-formed UTF-8, but XML does not allow them as characters.
    if (overlong || surrogate || code > 0x10FFFF || code == 0xFFFE || code == 0xFFFF) return 0;
    return length;
}

// Whether an ASCII byte goes into text as it is.
constexpr std::array<bool, 128> makePlainTable() {
    // Starts with everything false, so control characters, the carriage return among them, take
    // the slow path in escaped(). Quotation marks stay plain, because text is only written between
    // tags and not into attributes.
    std::array<bool, 128> table{};
    for (int c = 0x20; c < 0x80; ++c) table[static_cast<std::size_t>(c)] = true;
    table['\t'] = table['\n'] = true;
    table['&'] = table['<'] = table['>'] = false;
    return table;
}
// Has 128 entries, so the index must be tested against 0x80 first.
constexpr auto kPlain = makePlainTable();

// Bytes that need no change are only stepped over and then copied in one go as a run. For "a&b"
// the loop appends "a" and "&amp;" when it reaches the second byte, and the final append adds "b".
void Writer::escaped(std::string_view text) {
    // Text that XML cannot carry (control characters other than tab and line
    // feed, bytes that are not UTF-8) is written as U+FFFD, so the file stays
    // readable by every reader; a carriage return goes as a character
    // reference so that line-end normalisation does not drop it.
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80 && kPlain[c]) {
            ++i;
            continue;
        }
        std::string_view replacement;
        std::size_t length = 1;
        if (c >= 0x80) {
            length = validXMLCharacterLength(text.substr(i));
            if (length > 0) {
                // A valid character of several bytes stays part of the current run.
                i += length;
                continue;
            }
            // The check has set the length to 0, which would keep the loop on the same byte
            // forever. Going on by one byte means that each byte of a broken sequence is replaced
            // separately: a cut-off E2 82 gives two U+FFFD.
            length = 1;
            replacement = "\xEF\xBF\xBD";
        } else if (c == '&') {
            replacement = "&amp;";
        } else if (c == '<') {
            replacement = "&lt;";
        } else if (c == '>') {
            replacement = "&gt;";
        } else if (c == '\r') {
            replacement = "&#13;";
        } else {
            replacement = "\xEF\xBF\xBD";  // a control character
        }
        // Flushes the run before the replacement, to keep the order; the next run starts after the
        // replaced byte.
        out_.append(text.data() + runStart, i - runStart);
        out_ += replacement;
        i += length;
        runStart = i;
    }
    // Adds what follows the last replacement, or the whole text when nothing was replaced.
    out_.append(text.data() + runStart, text.size() - runStart);
}

}  // namespace

// `error` is left untouched on success and may be null when the caller does not want the message.
std::optional<Value> parse(std::string_view xml, std::string* error) {
    std::string message;
    Reader reader(xml);
    auto value = reader.read(message);
    if (!value && error) *error = std::move(message);
    return value;
}

std::string serialize(const Value& value) { return Writer().write(value); }

}  // namespace platform::plist
