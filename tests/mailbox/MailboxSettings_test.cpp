/*
 * Changes a settings text first and then reads the result back with three bad lines added, so the
 * reader is tried on what the writer made. A telnet address and a program's command line are taken
 * apart beside it.
 */
#include "mailbox/MailboxSettings.h"

#include <gtest/gtest.h>

namespace kwikup {
namespace {

TEST(MailboxSettings, TheFileKeepsWhatItDoesNotChangeAndRefusesWhatDoesNotDo) {
    const std::string text = withMailboxSettings("# mine\ncall = DL1ABC\nwait = 5\n", {{"call", "DL9XX"}, {"zip", "10115"}});
    EXPECT_EQ(text, "# mine\ncall = DL9XX\nwait = 5\nzip = 10115\n");
    MailboxSettings settings;
    std::vector<std::string> problems;
    readMailboxSettings(text + "colour = red\nwait = 0\nmailbox\n", settings, problems);
    EXPECT_EQ(settings.call, "DL9XX");
    EXPECT_EQ(settings.firstLogin[3], "10115");
    EXPECT_EQ(settings.waitSeconds, 5);
    EXPECT_EQ(problems, (std::vector<std::string>{"line 5: there is no setting 'colour'",
                                                  "line 6: wait takes 1 to 3600 seconds, not '0'",
                                                  "line 7: no '=' in it"}));
    EXPECT_EQ(telnetHostAndPort("db0abc.example"), (std::pair<std::string, std::string>{"db0abc.example", "23"}));
    EXPECT_EQ(telnetHostAndPort("10.0.0.1:6300"), (std::pair<std::string, std::string>{"10.0.0.1", "6300"}));
    EXPECT_EQ(telnetHostAndPort("[::1]:6300"), (std::pair<std::string, std::string>{"::1", "6300"}));
    EXPECT_EQ(programWords("axcall 1 'DB0ABC 2'"), (std::vector<std::string>{"axcall", "1", "DB0ABC 2"}));
    // A quote left open gives no words at all.
    EXPECT_FALSE(programWords("axcall 'open"));
}

}  // namespace
}  // namespace kwikup
