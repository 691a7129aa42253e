#pragma once
// The plain-text rendering of an HTML document, which the in-memory toolkit
// keeps beside the source: what a text view "shows" to tests and to the
// accessibility tree. Tags are dropped, character references decoded, block
// elements and <br> break lines, list items get a bullet, whitespace
// collapses as a browser collapses it (except inside <pre>), and the content
// of <head>, <script>, <style> and <template> is left out. Nothing is ever
// fetched: drawing (through Qt's rich text) loads no sub-resources either.

#include <string>
#include <string_view>

namespace platform::ui {

class HtmlText {
public:
    static std::string plainText(std::string_view html);
};

}  // namespace platform::ui
