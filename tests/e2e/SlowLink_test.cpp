// kwikup over a slow link: the terminal's answers to kwikup's queries arrive a second
// late, among the keys, and are never taken as keys.
#include "e2e/Tmux.h"
#include "support/TemporaryRoot.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace kwikup::e2e {
namespace {

const std::string configured = "@@top\r\nSB OLD\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\nA\r\nB\r\n/EX\r\n";

// kwikup behind a link that delays every byte from the terminal by a second.
std::string slowKwikup() {
    const std::filesystem::path link = testing::temporaryRoot() / ("kwikup-slow-link-" + std::to_string(::getpid()));
    TmuxSession::writeProgram(link, "#!/bin/sh\nexec " + binaryDirectory() + "/slow-link 1 " + binaryDirectory() +
                                        "/kwikup\n");
    return link.string();
}

class OverASlowLink : public ::testing::Test {
protected:
    OverASlowLink() { session.writeStationFile("format.def", configured); }
    ~OverASlowLink() override { std::filesystem::remove(program); }

    std::string program = slowKwikup();
    TmuxSession session{program};
};

TEST_F(OverASlowLink, TheStartScreenWaitsForAKeyAndTheDestinationHoldsOnlyWhatWasTyped) {
    ASSERT_TRUE(session.waitForText("press F2"));
    // The answers come a second after the queries: the start screen stays until a key comes.
    EXPECT_FALSE(session.waitForText("Destination:", std::chrono::seconds(3)));
    session.sendKeys({"x"});
    ASSERT_TRUE(answerJobQuestions(session, "SB ALL", "c:\\a.b", "short"));
    EXPECT_EQ(session.waitForExit(), 0);
    const auto mail = session.readStationFile("dummy2.txt");
    ASSERT_TRUE(mail.has_value());
    EXPECT_EQ(mail->substr(0, mail->find('\n') + 1), "SB ALL\r\n");
}

}  // namespace
}  // namespace kwikup::e2e
