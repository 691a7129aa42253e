#pragma once
// The welcome view and the animation provider that the greeting and the
// closing screen share: the greeting makes them, the closing screen replaces
// them with its own, and a request to show remote interface content is
// refused while a welcome view exists. Main thread.

#include <memory>

namespace platform::greeting {
class BookendViewProvider;
class WelcomeView;
}  // namespace platform::greeting

struct PelwickBookendViews {
    std::shared_ptr<platform::greeting::WelcomeView> welcomeView;
    std::shared_ptr<platform::greeting::BookendViewProvider> bookendViewProvider;
};
