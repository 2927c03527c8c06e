/*
 * Follows a typed file name on its way to a host file. parseDosName takes it apart by the DOS
 * rules or throws BadDosName with a failure number; resolveDosName then looks for the components
 * on the host without regard to case. resolveFileName first asks findExistingHostPath, which goes
 * by the host's rules, and falls back on the DOS rules when nothing is found. Errors of the host
 * are turned into the same kind of number by failureNumberOfRefusal.
 */
#include "platform/LetterCase.h"
#include "platform/files/DosPath.h"

#include "support/StationDirectory.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace kwikup {
namespace {

namespace fs = std::filesystem;

// A name and what must come of it. fromRoot tells whether a slash of either kind stands at the
// start or right after the drive.
struct ParsedCase {
    std::string name;
    bool fromRoot;
    std::vector<std::string> components;
};

TEST(DosNameTest, TakesNamesApartInTheSpellingGiven) {
    // An extension is cut to three characters in directories as well, so "dir.abcd" becomes
    // "dir.abc". The drive C is dropped: "c:sub" stays relative, and "C:" or "C:\" alone leaves
    // one empty component instead of none.
    const ParsedCase cases[] = {
        {"format.def", false, {"format.def"}},
        {"C:\\PROGS\\TOOL.ZIP", true, {"PROGS", "TOOL.ZIP"}},
        {"c:/progs/tool.zip", true, {"progs", "tool.zip"}},
        {"\\x", true, {"x"}},
        {"c:sub\\File.Txt", false, {"sub", "File.Txt"}},
        {"..\\.\\up.txt", false, {"..", ".", "up.txt"}},
        {"readme.text", false, {"readme.tex"}},
        {"dir.abcd/x.y", false, {"dir.abc", "x.y"}},
        {"name.", false, {"name."}},
        {"\x84rger.txt", false, {"\x84rger.txt"}},
        {"C:\\", true, {""}},
        {"C:", false, {""}},
    };
    for (const ParsedCase& c : cases) {
        SCOPED_TRACE(c.name);
        DosName parsed = parseDosName(c.name);
        EXPECT_EQ(parsed.fromRoot, c.fromRoot);
        EXPECT_EQ(parsed.components, c.components);
    }
}

// Gives the number of the refusal, or 0 for a name that is accepted.
std::uint16_t parseFailure(std::string_view name) {
    try {
        parseDosName(name);
    } catch (const BadDosName& bad) {
        return bad.failureNumber;
    }
    return 0;
}

TEST(DosNameTest, RefusesNamesThatBreakTheRules) {
    struct Case {
        std::string name;
        std::uint16_t number;
    };
    // An empty name gives 52, a broken rule 64 and a drive other than C 68. In "a.bcd+" the plus
    // would fall to the cut, yet the name is refused, so characters are checked before cutting.
    // The name with a zero byte needs its length of 3 spelled out, or the string would end after
    // "a".
    const Case cases[] = {
        {"", 52},
        {"a.b.c", 64},
        {"dir.x.y\\file", 64},
        {"...", 64},
        {"a.bcde.f", 64},  // the second dot lies beyond the cut, but is seen first
        {"a.bcd+", 64},
        {"file:", 64},
        {"c:a:b", 64},
        {std::string("a\0b", 3), 64},
        {"d:file", 68},
        {"A:\\file", 68},
        {"d:a+b", 64},  // a bad name is told before a missing drive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseFailure(c.name), c.number);
    }
}

TEST(DosNameTest, RefusesEveryForbiddenCharacterAndControlCode) {
    // The slash and the backslash are left out because they separate components.
    std::string refused = "\"+,:;<=>[]|*?";
    for (int code = 1; code < 32; ++code) refused += static_cast<char>(code);
    for (char c : refused) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c)));
        EXPECT_EQ(parseFailure(std::string("ab") + c + "d.txt"), 64);
    }
    // The blank, DEL and bytes above 127 are allowed in a name.
    for (char c : std::string("!#$%&'()-@^_`{}~ \x7f\xff")) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c)));
        EXPECT_EQ(parseFailure(std::string("ab") + c + "d.txt"), 0);
    }
}

TEST(DosNameTest, LimitsTheFullPathTo129CharactersAfterTheCut) {
    // "C:\" counts in front of a relative name, and the extension is cut before counting.
    const std::string base122(122, 'A');
    // "C:\" counts 3, the base 122 and ".TXT" 4, which makes 129, the longest path accepted.
    EXPECT_EQ(parseFailure(base122 + ".TXT"), 0);
    EXPECT_EQ(parseFailure(base122 + ".TXTLONGER"), 0);
    // One letter more makes 130.
    EXPECT_EQ(parseFailure(base122 + "A.TXT"), 64);
    // The leading backslash is part of the "C:\" counted anyway, so the sum stays at 129.
    EXPECT_EQ(parseFailure("\\" + base122 + ".TXT"), 0);
    EXPECT_EQ(parseFailure("C:\\" + base122 + ".TXT"), 0);
    EXPECT_EQ(parseFailure("C:\\" + base122 + "A.TXT"), 64);
    // "C:\DIR\" counts 7, and 7 + 118 + 4 is 129 again.
    EXPECT_EQ(parseFailure("C:\\DIR\\" + std::string(118, 'A') + ".TXT"), 0);
    EXPECT_EQ(parseFailure("C:\\DIR\\" + std::string(119, 'A') + ".TXT"), 64);
}

// Works in a fresh temporary directory, the process's working directory meanwhile.
class HostLookupTest : public ::testing::Test {
protected:
    // Must stand before the reference below, which is bound to its path: members are set up in the
    // order of their declaration.
    testing::StationDirectory station;
    const fs::path& directory = station.path();

    static void createFile(const fs::path& path) { std::ofstream(path) << "x"; }

};

TEST_F(HostLookupTest, FindsEachComponentWithoutRegardToCase) {
    fs::create_directories("Progs/Sub");
    createFile("Progs/Tool.zip");
    createFile("Progs/Sub/ReadMe.Tex");
    createFile("Format.DEF");
    struct Case {
        std::string name;
        std::string hostPath;
    };
    // Components that are found take the host's spelling, and those that are not keep the typed
    // one, so "progs\new.txt" becomes "Progs/new.txt". "readme.text" is cut to "readme.tex" before
    // the search and so finds "ReadMe.Tex". A ".." stays in the path, and "C:" alone means the
    // working directory.
    const Case cases[] = {
        {"format.def", "Format.DEF"},
        {"PROGS\\TOOL.ZIP", "Progs/Tool.zip"},
        {"progs/sub/readme.text", "Progs/Sub/ReadMe.Tex"},
        {"progs\\new.txt", "Progs/new.txt"},
        {"dummy2.txt", "dummy2.txt"},
        {"PROGS\\SUB\\..\\tool.zip", "Progs/Sub/../Tool.zip"},
        {"missing\\file.txt", "missing/file.txt"},
        {"C:", "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveDosName(c.name), c.hostPath);
    }
}

TEST_F(HostLookupTest, PrefersTheExactSpellingThenTheLeastMatch) {
    createFile("FORMAT.DEF");
    createFile("Format.def");
    EXPECT_EQ(resolveDosName("FORMAT.DEF"), "FORMAT.DEF");
    EXPECT_EQ(resolveDosName("Format.def"), "Format.def");
    // Both files match and neither exactly. The lesser name in byte order wins, as a capital O
    // comes before a small one, and so the result does not hang on the order in which the
    // directory lists them.
    EXPECT_EQ(resolveDosName("format.def"), "FORMAT.DEF");
}

// A name typed at a UTF-8 terminal comes in code page 437; the host names the file in UTF-8.
TEST_F(HostLookupTest, FindsAUtf8EntryByItsCodePage437Spelling) {
    fs::create_directory("M\xc3\xbcll");
    createFile("M\xc3\xbcll/t\xc3\xb6\xc3\xb6l.zip");
    // In code page 437 0x81 is the small u umlaut and 0x94 the small o umlaut. The plain letters
    // may differ in case from the host's.
    EXPECT_EQ(resolveFileName("m\x81ll\\T\x94\x94L.ZIP"), "M\xc3\xbcll/t\xc3\xb6\xc3\xb6l.zip");
    // To DOS a capital umlaut is another letter, not the same in another case.
    EXPECT_EQ(findExistingHostPath("M\x81LL/t\x99\x99l.zip"), std::nullopt);
    // The typed name may come in UTF-8 as well.
    EXPECT_TRUE(hostNameAnswersTo("t\xc3\xb6\xc3\xb6l.zip", "T\xc3\xb6\xc3\xb6L.ZIP"));
}

TEST_F(HostLookupTest, ResolvesNamesFromTheRootOfDriveC) {
    fs::create_directory("Sub");
    createFile("Sub/Tool.Zip");
    std::string dosName = "C:";
    // Spells the host's full path the DOS way, so that "/tmp/x" would become "C:\TMP\X": the root
    // of drive C is the host's root. The directories above the station have to be found without
    // regard to case, too.
    for (char c : (directory / "sub" / "tool.zip").string()) {
        dosName += c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(fs::path(resolveDosName(dosName)), directory / "Sub" / "Tool.Zip");
}

TEST_F(HostLookupTest, IgnoresTheLengthAndCharactersOfTheHostWorkingDirectory) {
    // Over 300 characters, with a plus and a comma in it. Either would get a typed name refused,
    // but just the typed name is judged, not where the process stands.
    fs::path deep = fs::path("a+b,c") / std::string(100, 'd') / std::string(100, 'e') / std::string(100, 'f');
    fs::create_directories(deep);
    fs::current_path(deep);
    EXPECT_EQ(resolveDosName("format.def"), "format.def");
    createFile("FORMAT.DEF");
    EXPECT_EQ(resolveDosName("format.def"), "FORMAT.DEF");
}

TEST_F(HostLookupTest, TakesExistingNamesByTheHostsRulesBeforeTheDosRules) {
    fs::create_directories("Files/Long.Dir.Name");
    createFile("Files/My-Tool_v2.1.tar.gz");
    createFile("Files/Long.Dir.Name/Read Me.text");
    createFile("Files/Tool.zip");
    struct Case {
        std::string name;
        std::optional<std::string> existing;  // by the host's rules
        std::string resolved;                 // empty: the DOS rules refuse the name
    };
    const std::string station = upperCased(directory.string());
    // The first names have too many dots for DOS and pass because the files exist.
    // "files/tool.zip/" asks for a directory where a file stands, so the host's rules find
    // nothing, while the DOS rules keep the slash. "A:FILES/TOOL.ZIP" is refused although the file
    // is there, as its drive is not C.
    const Case cases[] = {
        {"Files/My-Tool_v2.1.tar.gz", "Files/My-Tool_v2.1.tar.gz", "Files/My-Tool_v2.1.tar.gz"},
        {"FILES/MY-TOOL_V2.1.TAR.GZ", "Files/My-Tool_v2.1.tar.gz", "Files/My-Tool_v2.1.tar.gz"},
        {"files\\long.dir.name\\READ ME.TEXT", "Files/Long.Dir.Name/Read Me.text",
         "Files/Long.Dir.Name/Read Me.text"},
        {station + "/FILES/TOOL.ZIP", (directory / "Files/Tool.zip").string(), (directory / "Files/Tool.zip").string()},
        {"C:FILES//TOOL.ZIP", "Files/Tool.zip", "Files/Tool.zip"},
        {"FILES/", "Files/", "Files/"},
        // None by the host's rules: the DOS rules cut the extension, or refuse the name.
        {"files/tool.zipper", std::nullopt, "Files/Tool.zip"},
        {"files/new.txt", std::nullopt, "Files/new.txt"},
        {"files/tool.zip/", std::nullopt, "Files/Tool.zip/"},
        {"files/new.tar.gz", std::nullopt, ""},
        {"A:FILES/TOOL.ZIP", std::nullopt, ""},
        {"files/*.zip", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findExistingHostPath(c.name), c.existing);
        // A refusal must come out as an exception, not as an empty path.
        if (c.resolved.empty()) {
            EXPECT_THROW(resolveFileName(c.name), BadDosName);
        } else {
            EXPECT_EQ(resolveFileName(c.name), c.resolved);
        }
    }
}

TEST_F(HostLookupTest, MapsRefusalsOntoFailureNumbers) {
    fs::create_directory("dir");
    struct Case {
        int error;
        HostRequest request;
        std::string hostPath;
        std::uint16_t number;
    };
    // The same error can give different numbers. ENOENT is 53 when the directory exists and 76
    // when it does not, which is why the path is passed along and "dir" is created above. ENOSPC
    // is 67 while creating a file but 61 in a transfer, and EINVAL is 53 on opening but 67 on
    // creating.
    const Case cases[] = {
        {ENOENT, HostRequest::openForReading, "missing.txt", 53},
        {ENOENT, HostRequest::openForReading, "dir/missing.txt", 53},
        {ENOENT, HostRequest::openForReading, "nodir/missing.txt", 76},
        {ENOENT, HostRequest::createFile, "nodir/new.txt", 76},
        {ENOENT, HostRequest::openForReading, "/no-such-kwikup-dir/x", 76},
        {ENOTDIR, HostRequest::openForReading, "x", 76},
        {EACCES, HostRequest::openForWriting, "x", 75},
        {EISDIR, HostRequest::openForWriting, "x", 75},
        {EPERM, HostRequest::createFile, "x", 75},
        {EROFS, HostRequest::createFile, "x", 70},
        {ETXTBSY, HostRequest::openForWriting, "x", 70},
        {EMFILE, HostRequest::openForReading, "x", 67},
        {ENFILE, HostRequest::createFile, "x", 67},
        {ENOSPC, HostRequest::createFile, "x", 67},
        {EIO, HostRequest::openForReading, "x", 57},
        {ENXIO, HostRequest::openForReading, "x", 68},
        {ENODEV, HostRequest::transfer, "x", 68},
        {ENOMEM, HostRequest::openForReading, "x", 7},
        {ENAMETOOLONG, HostRequest::openForReading, "x", 64},
        {ENAMETOOLONG, HostRequest::createFile, "x", 64},
        {ELOOP, HostRequest::openForWriting, "x", 76},
        {EDQUOT, HostRequest::createFile, "x", 67},
        {ENOMEDIUM, HostRequest::openForReading, "x", 71},
        {EMEDIUMTYPE, HostRequest::transfer, "x", 72},
        {EINVAL, HostRequest::openForReading, "x", 53},
        {EINVAL, HostRequest::createFile, "x", 67},
        {ENOSPC, HostRequest::transfer, "x", 61},
        {EFBIG, HostRequest::transfer, "x", 61},
        {EDQUOT, HostRequest::transfer, "x", 61},
        {EIO, HostRequest::transfer, "x", 57},
        {EROFS, HostRequest::transfer, "x", 70},
        {EBADF, HostRequest::transfer, "x", 75},
        {EISDIR, HostRequest::transfer, "x", 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.error) + " " + c.hostPath);
        // The errors are handed in directly, so no full disk or missing medium is needed.
        EXPECT_EQ(failureNumberOfRefusal(c.error, c.request, c.hostPath), c.number);
    }
}

}  // namespace
}  // namespace kwikup
