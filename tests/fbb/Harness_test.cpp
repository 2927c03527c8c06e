/*
 * Tries the test mailbox and its telnet client against each other, from first login to stopped
 * process. Each test makes a scratch directory, then the mailbox, then its clients, so they are
 * destroyed in the reverse order. Refused logins are checked through the text of the
 * MailboxFailure that the client throws.
 */
#include "fbb/FbbMailbox.h"
#include "fbb/MailboxClient.h"

#include <csignal>
#include <functional>

#include <gtest/gtest.h>

namespace kwikup::mailbox {
namespace {

MailboxOptions optionsIn(const ScratchDirectory& scratch) {
    MailboxOptions options;
    options.directory = scratch.path();
    return options;
}

// An empty result means the step did not throw; a search in it then gives npos and the caller's
// EXPECT_NE fails. Exceptions of other types pass through.
std::string failureOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const MailboxFailure& failure) {
        return failure.what();
    }
    return "";
}

TEST(Harness, AMessageSentOverTelnetIsReadBackByAnotherStation) {
    ScratchDirectory scratch;
    FbbMailbox mailbox(optionsIn(scratch));
    ::testing::Test::RecordProperty("mailboxStartMilliseconds", static_cast<int>(mailbox.startTime().count()));
    MailboxClient sender(mailbox.port());
    EXPECT_NE(sender.login("DL1ABC").find("This is your first contact"), std::string::npos);
    const std::string answer = sender.upload("SP DL2XYZ\r\nA title\r\nline one\r\nline two\r\n/EX\r\n", 1);
    EXPECT_NE(answer.find("Mid: 101_DB0TST"), std::string::npos) << answer;
    sender.logout();

    MailboxClient reader(mailbox.port());
    reader.login("DL2XYZ");
    reader.pagingOff();
    const std::vector<ListedMessage> messages = reader.list();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].number, 101);
    EXPECT_EQ(messages[0].to, "DL2XYZ");
    EXPECT_EQ(messages[0].from, "DL1ABC");
    EXPECT_EQ(messages[0].subject, "A title");
    EXPECT_EQ(reader.messageText(101), "line one\r\nline two\r\n");
    EXPECT_NE(reader.kill(101).find("has been killed"), std::string::npos);
    EXPECT_TRUE(reader.list().empty());
    reader.logout();
}

TEST(Harness, AMailboxThatAsksForPasswordsKeepsOutOtherStations) {
    ScratchDirectory scratch;
    MailboxOptions options = optionsIn(scratch);
    options.askPasswords = true;
    options.stations = {{"DL3RO", "", true}, {"DL1ABC", "secret", false}};
    FbbMailbox mailbox(options);
    // Each client is a temporary: when login throws, unwinding destroys it and closes its socket,
    // so the next attempt starts on a new link.
    EXPECT_NE(failureOf([&] { MailboxClient(mailbox.port()).login("DL3RO"); }).find("Login in read-only mode."),
              std::string::npos);
    EXPECT_NE(failureOf([&] { MailboxClient(mailbox.port()).login("DL4NEW"); })
                  .find("Unregistered callsign \"DL4NEW\" !"),
              std::string::npos);
    EXPECT_NE(failureOf([&] { MailboxClient(mailbox.port()).login("DL1ABC", "wrong"); }).find("Password error"),
              std::string::npos);
}

TEST(Harness, AFullMessageDirectoryStoresEmptyMessages) {
    ScratchDirectory scratch;
    MailboxOptions options = optionsIn(scratch);
    options.fullMessageDirectory = true;
    FbbMailbox mailbox(options);
    MailboxClient sender(mailbox.port());
    sender.login("DL1ABC");
    const std::string answer = sender.upload("SP DL1ABC\r\nA title\r\nline one\r\n/EX\r\n", 1);
    EXPECT_NE(answer.find("Mid: "), std::string::npos) << answer;
    sender.pagingOff();
    // The upload was acknowledged although no text was kept, so a "Mid: " line alone does not
    // prove that a message was stored whole.
    EXPECT_EQ(sender.messageText(101), "");
    mailbox.stop();
    EXPECT_FALSE(std::filesystem::exists(mailbox.messageDirectory() / "filler"));
}

TEST(Harness, TheMailboxStopsByItsProcessNumber) {
    ScratchDirectory scratch;
    FbbMailbox mailbox(optionsIn(scratch));
    const pid_t pid = mailbox.pid();
    ASSERT_GT(pid, 0);
    mailbox.stop();
    EXPECT_EQ(mailbox.pid(), -1);
    // Signal 0 delivers nothing and just tests whether the process exists. One that exited but was
    // not yet waited for would still be found.
    EXPECT_NE(::kill(pid, 0), 0);
    // The constructor keeps trying until its limit runs out, so a short one spares the default
    // five seconds.
    EXPECT_THROW(MailboxClient(mailbox.port(), std::chrono::milliseconds(200)), MailboxFailure);
}

}  // namespace
}  // namespace kwikup::mailbox
