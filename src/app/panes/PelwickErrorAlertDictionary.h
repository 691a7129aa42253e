#pragma once
// What a pane gives the window controller to report a failure to apply its
// settings: the alert's texts, its buttons, and optionally a handler that
// takes over the answer. Every field is optional.

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct PelwickErrorAlertDictionary {
    // Called with the answer (1000 for the first button, 1001 for the second,
    // ...) and a move-on block that goes to the next pane when called. With a
    // handler the window does nothing else with the answer.
    using CompletionHandler = std::function<void(long answer, std::function<void()> moveOn)>;

    // The alert's message text (the large first line).
    std::optional<std::string> title;
    // The alert's informative text.
    std::optional<std::string> body;
    // Button titles in order, the first the default; without them the window
    // supplies its own.
    std::optional<std::vector<std::string>> buttons;
    CompletionHandler completionHandler;

    // For log lines: the keys that are present, in key order; the texts show
    // as "<private>".
    std::string description() const;
};
