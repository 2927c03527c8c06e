/*
 * Tests sending chosen parts of an encoded file again, from reading the part list to what is left
 * on disk. The first two tests call parsePartList and isSevenplusByProduct directly; the others
 * run the program in a station directory through the EncoderTest fixture and compare exit code,
 * printed text and files. Those runs depend on their order: a full encode puts parts in place, and
 * a later run works among them.
 */
#include "Reencoding.h"

#include "EncoderTest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kwikup::testing {
namespace {

using sevenplus::PartSelection;
using sevenplus::parsePartList;

// Probes one number past each end of 1 to 255, so a selection that wrongly holds 0 or 256 shows up
// as an extra element.
std::vector<unsigned> partsOf(const PartSelection& selection) {
    std::vector<unsigned> parts;
    for (unsigned part = 0; part <= 256; ++part) {
        if (selection.contains(part)) parts.push_back(part);
    }
    return parts;
}

std::vector<unsigned> range(unsigned first, unsigned last) {
    std::vector<unsigned> parts;
    // Both ends are included. last must stay below the largest unsigned value, or the condition
    // would hold forever.
    for (unsigned part = first; part <= last; ++part) parts.push_back(part);
    return parts;
}

TEST(PartListTest, ReadsItemsAsTheRealProgram) {
    struct Case {
        std::string list;
        std::vector<unsigned> parts;
    };
    // Numbers follow C notation: "010" is octal 8, and "09" has no octal digit after its 0, so it
    // counts as 0, which becomes part 1. Values over 255 come down to 255. A range may be
    // reversed, and a missing end stands for 1 or 255. A blank item between commas adds nothing,
    // while "x" still gives part 1.
    const std::vector<Case> cases = {
        {"2,4", {2, 4}},
        {"3-5", {3, 4, 5}},
        {"5-3", {3, 4, 5}},
        {"-3", {1, 2, 3}},
        {"253-", {253, 254, 255}},
        {"3-0", {1, 2, 3}},
        {"0", {1}},
        {"x", {1}},
        {"010", {8}},
        {"0x0b,0X0C", {11, 12}},
        {"09", {1}},
        {"300", {255}},
        {"2,2,5", {2, 5}},
        {"2,,5,", {2, 5}},
        {"", {}},
        {"1-", range(1, 255)},
    };
    for (const Case& c : cases) EXPECT_EQ(partsOf(parsePartList(c.list)), c.parts) << "'" << c.list << "'";
    // The lowest part goes by number, not by place in the list; an empty selection has none.
    EXPECT_EQ(parsePartList("7,3-4").lowest(), 3u);
    EXPECT_FALSE(parsePartList("").lowest());
}

TEST(ByProductTest, TellsTheProgramsOwnFilesFromOriginalsByNameAndContent) {
    struct Case {
        std::string name;
        std::string content;
        bool byProduct;
    };
    const std::string part =
        std::string(" go_7+. 002 of 003 TOOL.ZIP     0012000 1480 052 (7PLUS v2.2) ") + "\xB0\xB1\xB2*xyz\r\n";
    const std::string report = " go_text. TOOL.ERR\r\n7PLUS error report: TOOL.ZIP 052 12000\r\n";
    // For parts, upload files and reports, name and content must agree: the same part text counts
    // under tool.p02 but not under tool.zip, and tool.p02 with other text does not count. The
    // header may follow other text. The tool.7mf row counts although its content is arbitrary.
    const std::vector<Case> cases = {
        {"tool.p02", part, true},     {"TOOL.P0A", "text\n" + part, true}, {"tool.7pl", part, true},
        {"TOOL.upl", "head\r\n" + part, true}, {"tool.e01", report, true}, {"tool.7mf", "anything", true},
        {"manual.pdf", "%PDF-1.4\n", false},    {"tool.p02", "not a part\n", false}, {"tool.e4a", "data", false},
        {"tool.zip", part, false},    {"tool.err", report, false},
    };
    for (const Case& c : cases) EXPECT_EQ(sevenplus::isSevenplusByProduct(c.name, c.content), c.byProduct) << c.name;
}

class ReencodingTest : public EncoderTest {
protected:
    std::string encodedFile(const std::string& name) {
        // Read before removing: these bytes are what the part made later is compared with.
        std::string file = content(name);
        std::filesystem::remove(station.path() / name);
        return file;
    }

    ino_t inodeOf(const std::string& name) const {
        // Zeroed first, so a failed stat yields inode 0 instead of an indeterminate value.
        struct stat status {};
        ::stat((station.path() / name).c_str(), &status);
        return status.st_ino;
    }
};

TEST_F(ReencodingTest, ResentPartsCompleteTheUploadAndLeaveTheOthersAlone) {
    const std::string bytes = randomBytes(10000, 16);
    writeInput("DATA.BIN", bytes);
    ASSERT_EQ(run({"DATA.BIN", "-sp", "4"}).exitCode, 0);
    const std::string lost2 = encodedFile("data.p02");
    const std::string lost4 = encodedFile("data.p04");
    // Equal content could not show that data.p01 was left alone, because encoding the same input
    // again gives the same bytes. A changed inode reveals a replaced file.
    const ino_t kept1 = inodeOf("data.p01");

    // With four parts, 5 to 9 do not exist, so "2,4-9" makes just 2 and 4. Numbers past the end
    // are no error as long as the list also names a part that exists.
    ProgramRun resent = run({"DATA.BIN", "-sp", "4", "-r", "2,4-9"});
    EXPECT_EQ(resent.exitCode, 0) << resent.printed;
    EXPECT_NE(resent.printed.find("Encoded 'data.p02', 'data.p04'."), std::string::npos) << resent.printed;
    EXPECT_EQ(resent.printed.find("Existing"), std::string::npos) << resent.printed;
    EXPECT_TRUE(content("data.p02") == lost2);
    EXPECT_TRUE(content("data.p04") == lost4);
    EXPECT_EQ(inodeOf("data.p01"), kept1);
    EXPECT_EQ(filesIn(station), (std::set<std::string>{"DATA.BIN", "data.p01", "data.p02", "data.p03", "data.p04"}));

    // With the original gone, the DATA.BIN compared below has to come from decoding the kept and
    // the resent parts together.
    std::filesystem::remove(station.path() / "DATA.BIN");
    ProgramRun decoded = run({"data"});
    EXPECT_EQ(decoded.exitCode, 0) << decoded.printed;
    EXPECT_TRUE(content("DATA.BIN") == bytes);
}

TEST_F(ReencodingTest, WithTheBatchOptionsMakesOneUploadFileOfTheChosenParts) {
    writeInput("TOOL.ZIP", vectorFile("in/TOOL.ZIP"));
    writeTemplate();
    const std::string upload = withCrLf(vectorFile("sb6000/tool.upl"));
    // Each part begins with the head template's send command.
    std::vector<std::string> parts;
    // Searching from at + 1 keeps find from returning the same command again. The last piece runs
    // to the end of the text, and at then becomes npos, which ends the loop.
    for (std::size_t at = upload.find("SP DL1ABC"); at != std::string::npos;) {
        std::size_t next = upload.find("SP DL1ABC", at + 1);
        parts.push_back(upload.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    ASSERT_EQ(parts.size(), 3u);
    struct Case {
        std::string list;
        std::string upload;
    };
    // The order of the rows matters: "2" runs while there is no TOOL.upl, and each later row
    // overwrites the file of the row before. "3,1" expects part 1 ahead of part 3, so the list's
    // order does not carry over.
    const std::vector<Case> cases = {
        {"2", parts[1]},
        {"3,1", parts[0] + parts[2]},
        {"1-", upload},
    };
    for (const Case& c : cases) {
        ProgramRun result = run({"TOOL.ZIP", "-sb", "6000", "-tb", "-j", "-k", "-r", c.list});
        EXPECT_EQ(result.exitCode, 0) << c.list << result.printed;
        EXPECT_TRUE(content("TOOL.upl") == c.upload) << c.list;
        // An upload file it replaces is named, whether part 1 is among the chosen or not.
        if (c.list != "2") {
            EXPECT_NE(result.printed.find("Existing 'TOOL.upl' overwritten"), std::string::npos) << c.list;
        }
        EXPECT_EQ(filesIn(station), (std::set<std::string>{"TOOL.ZIP", "format.def", "TOOL.upl"})) << c.list;
    }
}

// Without -r a received part is a file like any other for the encoding batch's form: the
// station may send it on; its upload file replaces no part.
TEST_F(ReencodingTest, TheBatchFormEncodesAReceivedPartAsAnOriginal) {
    writeTemplate();
    writeInput("DATA.BIN", randomBytes(10000, 18));
    ASSERT_EQ(run({"DATA.BIN", "-sp", "3"}).exitCode, 0);
    std::map<std::string, std::string> parts;
    for (const std::string name : {"data.p01", "data.p02", "data.p03"}) parts[name] = content(name);
    // The file on disk is data.p01, so the capitals also require a lookup that ignores case.
    ProgramRun result = run({"DATA.P01", "-sb", "5000", "-tb", "format.def", "-j"});
    EXPECT_EQ(result.exitCode, 0) << result.printed;
    EXPECT_NE(result.printed.find("Encoding successful!"), std::string::npos) << result.printed;
    // The input shares its stem with the three parts, so output named after that stem could
    // overwrite them, the input included.
    for (const auto& [name, bytes] : parts) EXPECT_EQ(content(name), bytes) << name;
    EXPECT_TRUE(station.exists("DATA.upl"));
}

TEST_F(ReencodingTest, RefusesWhatItCannotSendAndWritesNothing) {
    struct Case {
        std::string name;
        std::vector<std::string> words;
        std::string message;
    };
    // For "4,9" the message names 4, the lowest part asked for. A list of "," is present but
    // selects nothing, which is a different error from a missing list.
    const std::vector<Case> cases = {
        {"part beyond the last", {"DATA.BIN", "-sp", "3", "-r", "4,9"},
         "\aCan't encode part 4 of 3... You're pulling my leg!\r\n"},
        {"no list", {"DATA.BIN", "-r"}, "Option '-r' needs a list of parts"},
        {"empty list", {"DATA.BIN", "-r", ","}, "Option '-r' names no part."},
        {"a received part", {"data.p02", "-sp", "3", "-r", "2"}, "'data.p02' is a 7plus file, not an original"},
        {"an upload file", {"DATA.upl", "-sb", "6000", "-tb", "-j", "-r", "2"}, "'DATA.upl' is a 7plus file"},
    };
    writeInput("DATA.BIN", randomBytes(10000, 17));
    // These two runs supply data.p02 and DATA.upl, which the last two rows name as their input.
    ASSERT_EQ(run({"DATA.BIN", "-sp", "3"}).exitCode, 0);
    ASSERT_EQ(run({"DATA.BIN", "-sb", "6000", "-j"}).exitCode, 0);
    for (const Case& c : cases) {
        std::map<std::string, std::string> before;
        for (const std::string& file : filesIn(station)) before[file] = content(file);
        ProgramRun result = run(c.words);
        EXPECT_EQ(result.exitCode, 1) << c.name;
        EXPECT_NE(result.printed.find(c.message), std::string::npos) << c.name << ": " << result.printed;
        std::map<std::string, std::string> after;
        for (const std::string& file : filesIn(station)) after[file] = content(file);
        // Comparing names together with bytes finds a file that was added, removed or altered.
        EXPECT_TRUE(after == before) << c.name;
    }
}

}  // namespace
}  // namespace kwikup::testing
