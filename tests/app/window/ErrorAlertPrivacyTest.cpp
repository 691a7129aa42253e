// What an error alert says to the person never reaches the log: the alert's
// dictionary is logged by its keys only.

#include "WindowTestSupport.h"

#include "app/panes/PelwickErrorAlertDictionary.h"

namespace windowtest {
namespace {

class ErrorAlertPrivacyTest : public ThreePaneWindowTest {};

TEST_F(ErrorAlertPrivacyTest, TitleBodyAndButtonTextsStayOutOfTheLog) {
    startThree();
    PelwickErrorAlertDictionary dictionary;
    dictionary.title = "Ada Lovelace could not sign in";
    dictionary.body = "The password hunter2 is wrong.";
    dictionary.buttons = std::vector<std::string>{"Try ada@example.com again"};
    controller->showErrorWithDictionary(dictionary, false);
    settle();

    EXPECT_TRUE(logged("Showing error alert with dictionary: {body = <private>; buttons = <private>; "
                       "title = <private>;}"));
    for (const std::string& line : capture.texts()) {
        for (const char* secret : {"Ada Lovelace", "hunter2", "ada@example.com"}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

}  // namespace
}  // namespace windowtest
