#include "ConsolePrompter.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

// Tests run offscreen: the program-wide prompter is the console one, so a
// message is printed and a question stops the run instead of waiting unseen.
TEST(ConsolePrompter, IsThePromptersChoiceWithoutADisplay)
{
    ASSERT_FALSE(HasDisplay());
    EXPECT_THROW(Prompter().askYesNo("Mark the claims sent?"), ENoOneToAsk);
}

TEST(ConsolePrompter, PrintsMessagesAndTheQuestionItCannotAnswer)
{
    std::ostringstream out;
    ConsolePrompter prompter(out);
    prompter.info("Done.");
    prompter.warning("Key missing.");
    prompter.error("Disk full.");
    try {
        prompter.askYesNo("Continue?");
        ADD_FAILURE() << "a question without a display was answered";
    } catch (const ENoOneToAsk &e) {
        EXPECT_STREQ(e.what(), "no display to answer: Continue?");
    }
    EXPECT_EQ(out.str(), "Done.\nWarning: Key missing.\nError: Disk full.\nQuestion: Continue?\n");
}

} // namespace
