// The daemon's first question, begun as the setup user's run starts: the
// launch's own question takes its answer, whether it came before or after
// the launch asked, once; other runs ask nothing ahead, and a later question
// goes to the daemon.

#include "bin/arvenel/DrummetUserAhead.h"

#include "app/entry/PelwickAppDelegate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A daemon that holds its replies until the test gives them.
class HeldDaemon {
public:
    DrummetUserAhead::Asker asker() {
        return [this](DrummetUserAhead::Reply reply) {
            std::lock_guard lock(mutex_);
            if (throws) throw std::runtime_error("no connection");
            held_.push_back(std::move(reply));
            changed_.notify_all();
        };
    }
    // Waits (bounded: the question is sent on the pool) until `count` questions came.
    bool waitForQuestions(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return held_.size() >= count; });
    }
    std::size_t questions() {
        std::lock_guard lock(mutex_);
        return held_.size();
    }
    void answer(std::size_t question, std::uint64_t primaryType) {
        DrummetUserAhead::Reply reply;
        {
            std::lock_guard lock(mutex_);
            reply = held_.at(question);
        }
        reply(true, primaryType, 7, platform::Value::dictionary({{"Key", platform::Value("value")}}), 501);
    }
    bool throws = false;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<DrummetUserAhead::Reply> held_;
};

using Answer = HXDrummetUser;

// What the launch's question got.
struct Asked {
    std::optional<Answer> answer;
    int replies = 0;
    DrummetUserAhead::Reply reply() {
        return [this](bool success, std::uint64_t primary, std::uint64_t secondary, platform::Value info,
                      std::uint32_t uid) {
            ++replies;
            answer = Answer{success, primary, secondary, std::move(info), uid};
        };
    }
};

TEST(DrummetUserAhead, OnlyTheSetupUsersRunAsksAhead) {
    struct Case {
        const char* name;
        std::uint32_t programUser;
        std::size_t askedAhead;
    } cases[] = {
        {"the setup user's run", PelwickAppDelegate::kSetupUserUID, 1},
        {"root's run (a debug run)", 0, 0},
        {"a user's own run", 501, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldDaemon daemon;
        auto ahead = DrummetUserAhead::begin(c.programUser, daemon.asker());
        if (c.askedAhead) {
            ASSERT_TRUE(daemon.waitForQuestions(1));
        }
        EXPECT_EQ(daemon.questions(), c.askedAhead);
        Asked asked;
        ahead->ask(asked.reply());
        EXPECT_EQ(daemon.questions(), 1u) << "the launch's question is the daemon's one question";
        daemon.answer(0, 2);
        EXPECT_EQ(asked.replies, 1);
        ASSERT_TRUE(asked.answer);
        EXPECT_EQ(asked.answer->primaryType, 2u);
        EXPECT_EQ(asked.answer->secondaryType, 7u);
        EXPECT_EQ(asked.answer->targetUID, 501u);
        EXPECT_EQ(asked.answer->additionalInfo, platform::Value::dictionary({{"Key", platform::Value("value")}}));
    }
}

TEST(DrummetUserAhead, TheLaunchTakesTheAnswerOnceWhetherItCameBeforeOrAfter) {
    for (const bool answeredFirst : {true, false}) {
        SCOPED_TRACE(answeredFirst ? "answered before the launch asked" : "answered after");
        HeldDaemon daemon;
        auto ahead = DrummetUserAhead::begin(PelwickAppDelegate::kSetupUserUID, daemon.asker());
        ASSERT_TRUE(daemon.waitForQuestions(1));
        Asked first;
        if (answeredFirst) daemon.answer(0, 2);
        ahead->ask(first.reply());
        if (!answeredFirst) {
            EXPECT_EQ(first.replies, 0) << "the launch waits for the answer";
            daemon.answer(0, 2);
        }
        EXPECT_EQ(first.replies, 1);
        // A duplicate reply changes nothing; a second question goes to the daemon.
        daemon.answer(0, 3);
        EXPECT_EQ(first.replies, 1);
        Asked second;
        ahead->ask(second.reply());
        EXPECT_EQ(daemon.questions(), 2u);
        daemon.answer(1, 3);
        EXPECT_EQ(second.replies, 1);
        EXPECT_EQ(second.answer->primaryType, 3u);
        EXPECT_EQ(first.answer->primaryType, 2u);
    }
}

// A question that could not even be sent is the daemon's failure answer:
// the launch ends as it does when the daemon says NO.
TEST(DrummetUserAhead, AQuestionThatCouldNotBeSentIsAFailureAnswer) {
    HeldDaemon daemon;
    daemon.throws = true;
    auto ahead = DrummetUserAhead::begin(PelwickAppDelegate::kSetupUserUID, daemon.asker());
    // The failure may come from the pool: waited for, bounded.
    std::promise<Answer> answered;
    auto answer = answered.get_future();
    ahead->ask([&answered](bool success, std::uint64_t primary, std::uint64_t secondary, platform::Value info,
                           std::uint32_t uid) { answered.set_value(Answer{success, primary, secondary, info, uid}); });
    ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
    const Answer got = answer.get();
    EXPECT_FALSE(got.success);
    EXPECT_EQ(got.primaryType, 0u);
    EXPECT_EQ(got.targetUID, 0u);
}

}  // namespace
