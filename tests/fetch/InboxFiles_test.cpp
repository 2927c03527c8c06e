/*
 * Checks how received files are sorted by extension, how a free name is found when the wanted one
 * is taken, and how a message lands in the inbox. The first two tests work on plain strings and a
 * predicate and touch no disk. The last one runs inside the directory of a StationDirectory, since
 * its relative paths have to resolve there.
 */
#include "fetch/InboxFiles.h"
#include "support/StationDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace kwikup {
namespace {

TEST(InboxFiles, ReceivedFilesAreKnownByTheirNames) {
    struct Case {
        const char* name;
        ReceivedKind kind;
        const char* stem;
    };
    // A part needs two hex digits after the p, in either letter case: P0A is one, pxe is not. A
    // name without a dot is its own stem.
    const Case cases[] = {
        {"tool.p01", ReceivedKind::part, "tool"},       {"tool.P0A", ReceivedKind::part, "tool"},
        {"f62.7pl", ReceivedKind::part, "f62"},         {"tool.err", ReceivedKind::report, "tool"},
        {"tool.e01", ReceivedKind::report, "tool"},     {"tool.cor", ReceivedKind::correction, "tool"},
        {"tool.c1f", ReceivedKind::correction, "tool"}, {"beta.inf", ReceivedKind::other, "beta"},
        {"tool.pxe", ReceivedKind::other, "tool"},      {"tool.", ReceivedKind::other, "tool"},
        {"readme", ReceivedKind::other, "readme"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const ReceivedFile file = receivedFileOf(each.name);
        EXPECT_EQ(file.kind, each.kind);
        EXPECT_EQ(file.stem, each.stem);
    }
}

TEST(InboxFiles, ATakenNameGivesTheNextNumberedOneButAPartIsNeverReplaced) {
    const std::set<std::string> held = {"tool.err", "tool.e01", "tool.cor", "beta.inf", "tool.p02", "137.msg"};
    auto taken = [&](const std::string& name) { return held.count(name) > 0; };
    // tool.e01 is held too, so the search moves on to tool.e02.
    EXPECT_EQ(freeReceivedName("tool.err", taken), "tool.e02");
    EXPECT_EQ(freeReceivedName("tool.cor", taken), "tool.c01");
    EXPECT_EQ(freeReceivedName("beta.inf", taken), "beta.i01");
    EXPECT_EQ(freeReceivedName("tool.p01", taken), "tool.p01");
    EXPECT_EQ(freeReceivedName("tool.p02", taken), std::nullopt);
    EXPECT_EQ(inboxMessageName(137, taken), "137-2.msg");
    EXPECT_EQ(inboxMessageName(138, taken), "138.msg");
    // With a predicate that calls each name taken, the search must end with no name and not run
    // on.
    EXPECT_EQ(inboxMessageName(1, [](const std::string&) { return true; }), std::nullopt);
}

TEST(InboxFiles, AMessageIsSavedAsANewFileWhateverStandsAtItsName) {
    testing::StationDirectory station;
    const std::string inbox = makeInbox(".");
    struct stat status {};
    ASSERT_EQ(::stat(inbox.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(makeInbox("."), inbox);

    station.write("inbox/137.msg", "held\r\n");
    // The link points at nothing, yet its name counts as taken. Writing through it would create
    // "elsewhere" outside the inbox.
    ASSERT_EQ(::symlink("../elsewhere", "inbox/137-2.msg"), 0);
    // The bare CR and the 0xff byte show that the text is stored byte for byte.
    const std::string text = "line one\r\nline\rtwo\xff\r\n";
    EXPECT_EQ(saveInboxMessage(inbox, 137, text), "137-3.msg");
    EXPECT_EQ(station.read("inbox/137.msg"), "held\r\n");
    EXPECT_EQ(station.read("inbox/137-3.msg"), text);
    EXPECT_FALSE(station.exists("elsewhere"));
    ASSERT_EQ(::stat("inbox/137-3.msg", &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // An inbox that is a link could put strangers' files anywhere.
    std::filesystem::create_directory("other");
    ASSERT_EQ(::symlink("../inbox", "other/inbox"), 0);
    EXPECT_THROW(makeInbox("other"), std::system_error);
}

}  // namespace
}  // namespace kwikup
