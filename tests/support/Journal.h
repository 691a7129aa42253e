#pragma once
// A thread-safe list of what happened, in order: fakes and test panes add to
// it from any thread, the test reads it on its own.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

class Journal {
public:
    void add(std::string event);
    std::vector<std::string> events() const;
    std::size_t count(const std::string& event) const;
    bool contains(const std::string& event) const { return count(event) > 0; }
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

}  // namespace testing_support
