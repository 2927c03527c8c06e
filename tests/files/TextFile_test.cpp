/*
 * Checks how TextFile reads, writes, replaces and refuses files, by putting bytes on disk and
 * comparing what comes back. Expected files are made and read with plain streams, so TextFile is
 * not judged by its own output. Tests open by name, read or write, then call closeAll; the shared
 * fixture object needs that call between two opens, because a second open while one is active
 * raises 55. Failures arrive as RunFailure numbers. Tests that need a file size limit or lowered
 * rights run in a forked child, which hands the number back as its exit status.
 */
#include "files/TextFile.h"
#include "ground/RunFailure.h"
#include "support/Failures.h"
#include "support/StationDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <functional>
#include <iterator>
#include <string>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kwikup {
namespace {

namespace fs = std::filesystem;
using testing::failureOf;

// The temporary stream closes at the end of the statement, so the bytes are on disk before the
// caller opens the file. An existing file is cut to nothing first.
void createFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives the empty string, the same as an empty file, so tests about
// absence ask the file system instead.
std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The number of the RunFailure that the action raises, 0 when it raises none.
// Runs the step in a child process, so that limits and lowered rights stay out of the test
// process, and gives its exit status. Unprivileged, a child of root takes the rights of
// "nobody", for whom file modes count.
int exitStatusInChild(const std::function<int()>& step, bool unprivileged = false) {
    // The child works on a copy of the memory: the step can read what its lambda captured, but
    // what it changes there never reaches the parent. The exit status is the one result that comes
    // back.
    pid_t child = ::fork();
    if (child == 0) {
        // The group has to go first, since a process that has given up user 0 may no longer change
        // it. 254 reports that the rights could not be dropped. _exit skips exit handlers and the
        // flushing of stdio buffers, which the child shares as copies with the test process.
        if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(254);
        ::_exit(step());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // An exit status keeps 8 bits, so a step must return 0 to 255. A child killed by a signal
    // gives -1, which matches no expected number.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Works in a fresh temporary directory, the process's working directory meanwhile.
class TextFileTest : public ::testing::Test {
protected:
    // The end of the input shows itself as failure 62 from readTextLine, so the loop runs until
    // something is raised. Closing afterwards lets the next case open the same object again.
    std::vector<std::string> readAllLines(const std::string& bytes) {
        createFile("in.txt", bytes);
        file.openForInput("in.txt");
        std::vector<std::string> lines;
        for (;;) {
            try {
                lines.push_back(file.readTextLine());
            } catch (const RunFailure& failure) {
                // A different number fails the test but still ends the loop, as EXPECT_EQ does not
                // return.
                EXPECT_EQ(failure.failureNumber, 62);
                break;
            }
        }
        file.closeAll();
        return lines;
    }

    // Declared before the file, so it is destroyed after it: the TextFile is gone before its
    // directory is.
    testing::StationDirectory station;
    TextFile file;
};

TEST_F(TextFileTest, ReadsLinesByTheDosRules) {
    // With 511 characters in front, the CR is byte 512 and its LF is the first byte of the next
    // block, so the pair is split between two reads.
    const std::string x511(511, 'x');
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // A CR ends a line and takes one LF directly behind it along; an LF without a CR before it is
    // data, and so is a CR directly behind such an LF. Thus "A\r\r\nB" holds an empty line, while
    // "A\n\rB" is one line. NUL bytes are dropped, and 0x1a ends the input wherever it stands.
    // Literals are split after \x1a where a hex digit follows, or the escape would swallow it.
    const Case cases[] = {
        {"A\r\nB", {"A", "B"}},
        {"A\r\n\x1a", {"A"}},
        {"A\rB\r\n", {"A", "B"}},
        {"A\r\r\nB\r\n", {"A", "", "B"}},
        {"A\nB\nC\n", {"A\nB\nC\n"}},
        {"A\n\rB\r\n", {"A\n\rB"}},
        {"A\n\rB\rC", {"A\n\rB", "C"}},
        {std::string("A\0B\r\n", 5), {"AB"}},
        {"", {}},
        {"\r\n", {""}},
        {"\r", {""}},
        {"A\x1a" "B\r\n", {"A"}},
        {"\x1a" "A\r\n", {}},
        {"\tA \xff\x01\r\n", {"\tA \xff\x01"}},
        // Across the 512-byte blocks.
        {x511 + "\r\nB", {x511, "B"}},
        {x511 + "\n\rZ", {x511 + "\n\rZ"}},
        {std::string(1500, 'y') + "\r\nlast", {std::string(1500, 'y'), "last"}},
        {std::string(600, 'z') + "\x1a" "more\r\n", {std::string(600, 'z')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes.substr(0, 20)));
        EXPECT_EQ(readAllLines(c.bytes), c.lines);
    }
}

TEST_F(TextFileTest, ReadsLinesOfUpTo32767Characters) {
    const std::string longest(TextFile::longestLine, 'L');
    // The three NULs do not count towards the length: the line is three bytes longer on disk and
    // still passes.
    EXPECT_EQ(readAllLines(longest + std::string(3, '\0') + "\r\nB"), (std::vector<std::string>{longest, "B"}));

    createFile("long.txt", longest + "L\r\n");
    file.openForInput("long.txt");
    // One character over the limit raises 5 and, unlike a failed write, leaves the file open.
    EXPECT_EQ(failureOf([&] { file.readTextLine(); }), 5);
    EXPECT_TRUE(file.isOpen());
}

TEST_F(TextFileTest, WritesExactlyTheBytesGivenAndReplacesTheOldContent) {
    struct Case {
        std::string label;
        std::function<void(TextFile&)> write;
        std::string bytes;
    };
    const std::string line130(130, 'k');
    // Only writeTextLine adds a CR LF, and closing adds no 0x1a, so "nothing" leaves an empty
    // file. Ten lines of 132 bytes make 1320: two full blocks of 512 and a rest of 296 that
    // closeAll has to write.
    const Case cases[] = {
        {"pieces of a line",
         [](TextFile& f) {
             f.writeText("Info ");
             f.writeText("X");
             f.writeTextLine(" 7+");
         },
         "Info X 7+\r\n"},
        {"empty line", [](TextFile& f) { f.writeTextLine(""); }, "\r\n"},
        {"nothing", [](TextFile&) {}, ""},
        {"unfolded line", [](TextFile& f) { f.writeTextLine(std::string(300, 'w')); }, std::string(300, 'w') + "\r\n"},
        {"untranslated bytes", [](TextFile& f) { f.writeText(std::string("\t\x1a\0\xff", 4)); },
         std::string("\t\x1a\0\xff", 4)},
        {"eight short lines",
         [](TextFile& f) {
             for (int i = 1; i <= 8; ++i) f.writeTextLine(std::to_string(i));
         },
         "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n"},
        {"several blocks",
         [&](TextFile& f) {
             for (int i = 0; i < 10; ++i) f.writeTextLine(line130);
         },
         [&] {
             std::string all;
             for (int i = 0; i < 10; ++i) all += line130 + "\r\n";
             return all;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The old content is longer than most of the outputs, so a tail left standing would show
        // in the comparison.
        createFile("out.txt", std::string(1000, 'o'));
        file.openForOutput("out.txt");
        c.write(file);
        file.closeAll();
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(contentOf("out.txt"), c.bytes);
    }
}

// A new file appears with its first block; an older one gives way only to the complete new
// file, and stays whole when the disk takes the new one in part or not at all.
TEST_F(TextFileTest, ReplacesAnOldFileOnlyByACompleteNewOne) {
    const std::string old(1000, 'o');
    createFile("out.txt", old);
    file.openForOutput("out.txt");
    // 600 bytes are more than a block, so this already writes to disk, yet the old name must keep
    // showing the old content until closeAll.
    file.writeText(std::string(600, 'n'));
    EXPECT_EQ(contentOf("out.txt"), old);
    file.closeAll();
    EXPECT_EQ(contentOf("out.txt"), std::string(600, 'n'));

    file.openForOutput("new.txt");
    file.writeText(std::string(600, 'n'));
    // With no older file to protect, the first block of 512 is visible at once; the other 88 bytes
    // wait for closeAll.
    EXPECT_EQ(contentOf("new.txt"), std::string(512, 'n'));
    file.closeAll();

    // A limit of 0 refuses even the first block; 512 takes that one whole and refuses the next.
    for (rlim_t sizeLimit : {rlim_t{0}, rlim_t{512}}) {
        SCOPED_TRACE(sizeLimit);
        int status = exitStatusInChild([&] {
            // By default SIGXFSZ kills the process that writes past the limit. Ignored, it lets
            // the write fail with an error that TextFile can turn into a RunFailure.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{sizeLimit, sizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            TextFile child;
            child.openForOutput("out.txt");
            std::uint16_t written = failureOf([&] { child.writeText(std::string(2000, 'f')); });
            std::uint16_t closed = failureOf([&] { child.closeAll(); });
            return written != 0 ? written : closed;
        });
        EXPECT_EQ(status, 61);
        EXPECT_EQ(contentOf("out.txt"), std::string(600, 'n'));
        // The two entries are out.txt and new.txt: the unfinished replacement must not stay behind
        // under another name.
        EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2);
    }
}

TEST_F(TextFileTest, FindsNamesWithoutRegardToCaseAndCreatesThemAsSpelt) {
    createFile("Format.DEF", "line\r\n");
    file.openForInput("format.def");
    EXPECT_EQ(file.readTextLine(), "line");
    file.closeAll();

    // The existing file is found in spite of its case and keeps its own spelling, so no second
    // entry appears.
    file.openForOutput("FORMAT.def");
    file.writeTextLine("new");
    file.closeAll();
    file.openForOutput("dummy2.txt");
    file.closeAll();
    // The extension is cut to three characters, which makes this "readme.tex".
    file.openForOutput("readme.text");
    file.closeAll();

    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename());
    // Directory order is unspecified; sorted by bytes, the capital F comes before the small
    // letters.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Format.DEF", "dummy2.txt", "readme.tex"}));
    EXPECT_EQ(contentOf("Format.DEF"), "new\r\n");
}

TEST_F(TextFileTest, RaisesMisuseWithTheFailingOperation) {
    createFile("in.txt", "A\r\n");
    struct Case {
        std::string label;
        std::function<void(TextFile&)> action;
        std::uint16_t number;
        std::string operation;
    };
    const Case cases[] = {
        {"read unopened", [](TextFile& f) { f.readTextLine(); }, 52, "readTextLine"},
        {"write unopened", [](TextFile& f) { f.writeText("x"); }, 52, "writeText"},
        {"line unopened", [](TextFile& f) { f.writeTextLine("x"); }, 52, "writeTextLine"},
        {"empty name", [](TextFile& f) { f.openForInput(""); }, 52, "openForInput"},
        {"bad name", [](TextFile& f) { f.openForOutput("a+b.txt"); }, 64, "openForOutput"},
        {"other drive", [](TextFile& f) { f.openForOutput("a:x.txt"); }, 68, "openForOutput"},
        {"open twice",
         [](TextFile& f) {
             f.openForInput("in.txt");
             f.openForOutput("out.txt");
         },
         55, "openForOutput"},
        {"write to input",
         [](TextFile& f) {
             f.openForInput("in.txt");
             f.writeTextLine("x");
         },
         54, "writeTextLine"},
        {"read from output",
         [](TextFile& f) {
             f.openForOutput("out.txt");
             f.readTextLine();
         },
         54, "readTextLine"},
        {"read past the end",
         [](TextFile& f) {
             f.openForInput("in.txt");
             f.readTextLine();
             f.readTextLine();
         },
         62, "readTextLine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new object for each case, so that a file left open by one cannot turn the next into a
        // 55.
        TextFile fresh;
        try {
            c.action(fresh);
            ADD_FAILURE() << "no failure";
        } catch (const RunFailure& failure) {
            EXPECT_EQ(failure.failureNumber, c.number);
            EXPECT_EQ(std::string(failure.operation), c.operation);
        }
        // Closing must work after any of these failures, whether or not a file was open, and again
        // on a file already closed.
        EXPECT_NO_THROW(fresh.closeAll());
        EXPECT_FALSE(fresh.isOpen());
        EXPECT_NO_THROW(fresh.closeAll());
    }
}

TEST_F(TextFileTest, RaisesTheHostsRefusalsOfAnOpen) {
    createFile("in.txt", "A\r\n");
    fs::create_directory("dir");
    createFile("readonly.txt", "keep");
    // Modes do not bind root, hence the child with lowered rights. As "nobody" it meets the bits
    // for others; a test run by an ordinary user meets the owner's, so both are set alike.
    fs::permissions("readonly.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory("locked");
    // The execute bit keeps the directory searchable, so that the missing write permission is what
    // refuses the new file.
    fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                  fs::perms::others_exec);
    // Neither may hold the open up.
    ASSERT_EQ(::mkfifo("fifo", 0666), 0);
    fs::create_symlink("/dev/zero", "device");
    struct Case {
        std::string label;
        std::function<void(TextFile&)> open;
        std::uint16_t number;
    };
    const Case cases[] = {
        {"missing file", [](TextFile& f) { f.openForInput("missing.txt"); }, 53},
        {"missing directory to read", [](TextFile& f) { f.openForInput("nodir\\in.txt"); }, 76},
        {"missing directory to write", [](TextFile& f) { f.openForOutput("nodir\\new.txt"); }, 76},
        {"file as directory", [](TextFile& f) { f.openForInput("in.txt\\x"); }, 76},
        {"directory to read", [](TextFile& f) { f.openForInput("dir"); }, 75},
        {"directory to write", [](TextFile& f) { f.openForOutput("DIR"); }, 75},
        {"read-only file", [](TextFile& f) { f.openForOutput("readonly.txt"); }, 75},
        {"read-only directory", [](TextFile& f) { f.openForOutput("locked\\new.txt"); }, 75},
        {"FIFO to read", [](TextFile& f) { f.openForInput("fifo"); }, 53},
        {"FIFO to write", [](TextFile& f) { f.openForOutput("fifo"); }, 75},
        {"device to read", [](TextFile& f) { f.openForInput("device"); }, 53},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int status = exitStatusInChild(
            [&] {
                TextFile child;
                std::uint16_t number = failureOf([&] { c.open(child); });
                // 255 marks a refused open that still left the file open; it equals none of the
                // expected numbers.
                return child.isOpen() ? 255 : number;
            },
            true);
        EXPECT_EQ(status, c.number);
    }
    EXPECT_EQ(contentOf("readonly.txt"), "keep");
    EXPECT_FALSE(fs::exists("locked/new.txt"));
}

TEST_F(TextFileTest, ReplacesALinkInsteadOfWritingThroughItAndKeepsTheModeOfAFile) {
    createFile("victim", "victim");
    ::chmod("victim", 0600);
    fs::create_symlink(station.path() / "victim", "dummy2.txt");
    fs::create_symlink(station.path() / "victim", "format.$$$");
    createFile("format.def", "old\r\n");
    ::chmod("format.def", 0640);
    for (const char* name : {"dummy2.txt", "format.$$$"}) {
        file.openForOutput(name);
        file.writeTextLine("new");
        file.closeAll();
    }
    // format.def has mode 0640 and must keep it, though its content now comes from the newly
    // created format.$$$.
    replaceFile("format.$$$", "format.def");
    EXPECT_EQ(contentOf("victim"), "victim");
    EXPECT_EQ(fs::status("victim").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    for (const char* name : {"dummy2.txt", "format.def"}) {
        // symlink_status looks at the entry itself; status would follow a link to the victim and
        // call it a regular file too.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name))) << name;
        EXPECT_EQ(contentOf(name), "new\r\n") << name;
    }
    EXPECT_EQ(fs::status("format.def").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_FALSE(fs::exists(fs::symlink_status("format.$$$")));
}

// A file that the disk will not take whole is closed; a new one goes, so that no husk of
// it stays, and an older one it was to replace stays as it was.
TEST_F(TextFileTest, ClosesAFileThatTheDiskWillNotTakeWholeAndLeavesNoHusk) {
    struct Case {
        std::string label;
        rlim_t sizeLimit;
        std::size_t bytesWritten;
        // Tells which call must raise the 61. With a limit of 1000, the second block gets only 488
        // of its 512 bytes, so writeText fails. With 600 bytes and a limit of 512, the first block
        // just fits and the remaining 88 fail in closeAll.
        bool failsOnClose;
        std::optional<std::string> older;
    };
    // A limit of 1000 takes part of the second block; a limit of 512 takes none of the rest,
    // which only closeAll writes.
    const Case cases[] = {
        {"part of a block", 1000, 2000, false, std::nullopt},
        {"none of a block", 512, 600, true, std::nullopt},
        {"an older file, part of a block", 1000, 2000, false, "older\r\n"},
        {"an older file, none of a block", 512, 600, true, "older\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears what an earlier case left, as a file still there would make a "new file" case a
        // replacement.
        fs::remove("full.txt");
        if (c.older) std::ofstream("full.txt", std::ios::binary) << *c.older;
        int status = exitStatusInChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{c.sizeLimit, c.sizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            TextFile child;
            child.openForOutput("full.txt");
            std::uint16_t written = failureOf([&] { child.writeText(std::string(c.bytesWritten, 'f')); });
            std::uint16_t closed = failureOf([&] { child.closeAll(); });
            // After the failure the object must count as closed, so a further write raises 52 like
            // one on a file never opened.
            if (child.isOpen() || failureOf([&] { child.writeText("x"); }) != 52) return 255;
            // Passes on the number only if the expected call raised it: 254 means writeText failed
            // too early, 253 that closeAll raised a second failure after writeText's.
            return c.failsOnClose ? (written == 0 ? closed : 254) : (closed == 0 ? written : 253);
        });
        EXPECT_EQ(status, 61);
        if (c.older) {
            EXPECT_EQ(contentOf("full.txt"), *c.older);
        } else {
            // Looks at the entry itself, so even a dangling link under this name would count as a
            // husk.
            EXPECT_FALSE(fs::exists(fs::symlink_status("full.txt")));
        }
    }
}

}  // namespace
}  // namespace kwikup
