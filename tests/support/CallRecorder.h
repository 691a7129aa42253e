#pragma once
// A thread-safe list of call lines, with a bounded wait for one to appear.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

class CallRecorder {
public:
    void add(std::string line);
    std::vector<std::string> lines() const;
    bool contains(const std::string& line) const;
    std::size_t count(const std::string& line) const;
    // Lines that start with `name` followed by a space or nothing.
    std::size_t countOperation(const std::string& name) const;
    void clear();
    // Waits (real time, bounded) until `line` was recorded: for work that a
    // background queue does.
    bool waitFor(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
};

}  // namespace testing_support
