/*
 * Plays typed keys into the three job questions and checks the screen, the stored answers and the
 * refusals. The fake device holds the key script, counts bells and ticks, and keeps a picture of
 * the screen at each warning pause, so what stood there briefly can be examined later. Other tests
 * call the refusal functions directly with files laid in the station, since the limits depend on
 * names, links and sizes on disk. Tests with several cases on screen use a fresh console and run
 * state for each, so rows and ticks do not carry over.
 */
#include "console/Console.h"
#include "job/DerivedNames.h"
#include "job/JobQuestions.h"
#include "support/ScreenText.h"
#include "support/StationTest.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kwikup {
namespace {

using testing::rowText;

// A full row of 80 blanks, for rows that must hold no text.
const std::string blanks(80, ' ');

// The questions' screen as the start screen leaves it: yellow on blue below the title bar.
void prepareQuestionScreen(Console& screen) {
    // The screen is cleared before the window narrows to rows 2 to 24, so the row above the window
    // is blanked too. Foreground 14 is the colour the warning test expects to find restored.
    screen.setColors(14, 9);
    screen.clearWindow();
    screen.setTextWindow(2, 24);
}

class JobQuestionsTest : public testing::StationTest {
protected:
    JobQuestionsTest() {
        prepareQuestionScreen(screen);
        // An earlier destination is in place, so a test sees whether even an empty answer replaces
        // it.
        state.destination() = "SP OLD@BBS";
    }
};

TEST_F(JobQuestionsTest, ShowsTheQuestionsAndStoresTheAnswersAsTyped) {
    // The blanks before, inside and after the destination are meant to be kept: trimming is not
    // the business of these questions.
    device.typeText(" sb  all@eu \rc:\\progs\\tool.zip\rTest file\r");
    askJobQuestions(state);
    EXPECT_EQ(rowText(screen, 8), " Give the name of the destination e.g. SB ALL@EU or SP CALL@HOMEBBS  etc." +
                                      std::string(7, ' '));
    // The prompt takes 15 columns and the answer 12 with its outer blanks, so column 28 is the
    // first one after the typed text.
    EXPECT_EQ(rowText(screen, 9, 1, 28), " Destination:   sb  all@eu  ");
    EXPECT_EQ(rowText(screen, 11, 1, 50), " What is the name of the program to be converted; ");
    EXPECT_EQ(rowText(screen, 12, 1, 29), " if necessary with full path ");
    EXPECT_EQ(rowText(screen, 13, 1, 39), " Name of the file:  c:\\progs\\tool.zip  ");
    EXPECT_EQ(rowText(screen, 14), " You can send a additional mail with a short description of the 7+ file" +
                                       std::string(9, ' '));
    EXPECT_EQ(rowText(screen, 15, 1, 32), " of a maximum of 60 characters. ");
    EXPECT_EQ(rowText(screen, 17, 1, 24), " Description: Test file ");
    // These rows belong to no question or answer and must stay as prepared.
    for (int row : {2, 3, 4, 5, 6, 7, 10, 16, 18}) EXPECT_EQ(rowText(screen, row), blanks) << row;
    EXPECT_EQ(state.destination(), " sb  all@eu ");
    EXPECT_EQ(state.fileName, "c:\\progs\\tool.zip");
    EXPECT_EQ(state.description, "Test file");
    EXPECT_EQ(device.bells, 0);
}

TEST_F(JobQuestionsTest, EmptyAnswersAreAnswers) {
    // Enter alone ends a question, so three of them answer the whole job with empty strings.
    device.typeText("\r\r\r");
    askJobQuestions(state);
    EXPECT_EQ(state.destination(), "");
    EXPECT_EQ(state.fileName, "");
    EXPECT_EQ(state.description, "");
}

TEST_F(JobQuestionsTest, ALongDescriptionIsRefusedAndAskedAgain) {
    const std::string longest(60, 'e');
    // 61 characters are one too many. The next key comes at tick 50, after the pause of 36 ticks
    // has run out, so this is the case where the pause ends by itself. That key is the first "e"
    // of the new answer, which is why the following text leaves one out: 1 + 59 = 60.
    device.typeText("SB ALL\rtool.zip\r" + std::string(61, 'd') + "\r");
    device.typeLater("e", 50);
    device.typeText(longest.substr(1) + "\r");
    askJobQuestions(state);
    EXPECT_EQ(device.bells, 1);
    ASSERT_EQ(device.framesWhenPausing.size(), 1u);
    const ScreenFrame& warning = device.framesWhenPausing[0];
    EXPECT_EQ(rowText(warning, 18, 1, 20), " MAXIMUM 60 CHARS!! ");
    // cellIndex counts from 0 while rowText counts from 1, so 17 here is row 18 there. 0x1C is
    // light red on blue; the closing blank in cell 19 is already 0x1E, yellow on blue.
    EXPECT_EQ(warning[cellIndex(17, 1)].attribute, 0x1C);
    EXPECT_EQ(warning[cellIndex(17, 19)].attribute, 0x1E);
    EXPECT_EQ(state.description, longest);
    // The refused answer reached column 75; the blanked rows show only the new answer.
    EXPECT_EQ(rowText(screen, 17), " Description: " + longest + std::string(6, ' '));
    EXPECT_EQ(rowText(screen, 18), blanks);
    EXPECT_EQ(screen.colors().foreground, 14);
    EXPECT_EQ(rowText(screen, 13, 1, 29), " Name of the file:  tool.zip ");
}

TEST_F(JobQuestionsTest, ADescriptionOfSixtyCharactersIsTakenAtOnce) {
    // Exactly 60 is still allowed, so there is no bell and no pause.
    device.typeText("SB ALL\rtool.zip\r" + std::string(60, 'e') + "\r");
    askJobQuestions(state);
    EXPECT_EQ(state.description, std::string(60, 'e'));
    EXPECT_EQ(device.bells, 0);
    EXPECT_TRUE(device.framesWhenPausing.empty());
}

TEST_F(JobQuestionsTest, AKeyInTheWarningsPauseEndsItAndStartsTheNextAnswer) {
    // A refused answer runs on from column 15 of row 17: what stands in column 1 of row 18
    // and on rows 19 and 20 stays, as only columns 2 to 80 of rows 17 and 18 are blanked.
    struct Case {
        std::size_t length;
        std::string row18;
        std::string row19;
    };
    // The prompt takes 14 columns, so row 17 holds 66 characters of the answer. Of 70, four reach
    // row 18, and the one in column 1 stays. Of 200, row 18 takes 80 and the last 54 land on row
    // 19, which is not blanked.
    const Case cases[] = {
        {70, "d" + std::string(79, ' '), blanks},
        {200, "d" + std::string(79, ' '), std::string(54, 'd') + std::string(26, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        testing::FakeConsole fresh;
        prepareQuestionScreen(fresh.screen);
        RunState run;
        fresh.device.typeText("SB ALL\rtool.zip\r" + std::string(c.length, 'd') + "\r");
        // The key at tick 5 both ends the pause and counts as input. As it is Enter, the question
        // is answered with an empty description at once, and the clock stops at 5 instead of 36.
        fresh.device.typeLater("\r", 5);
        askJobQuestions(run);
        EXPECT_EQ(fresh.device.now, 5u);
        EXPECT_EQ(run.description, "");
        EXPECT_EQ(rowText(fresh.screen, 18), c.row18);
        EXPECT_EQ(rowText(fresh.screen, 19), c.row19);
        EXPECT_EQ(rowText(fresh.screen, 20), blanks);
        EXPECT_EQ(run.fileName, "tool.zip");
    }
}

TEST_F(JobQuestionsTest, ANameThatWouldBreakTheBatchLineIsRefused) {
    // The control character and "b.zip" are separate literals because a hex escape takes in as
    // many hex digits as follow: written together, \x01 would swallow the b.
    const std::string refused[] = {"a,b", "a;b", "a=b", "a<b",
                                   "a>b",         "a|b",      "%path%", "a+b.zip", "a\x01" "b.zip", "a\x7f",
                                   "*.zip",       "tool.?ip", "\"my file\".zip"};
    for (const std::string& name : refused) {
        testing::FakeConsole fresh;
        fresh.screen.setTextWindow(2, 24);
        RunState run;
        fresh.device.typeText("SB ALL\r" + name + "\r");
        // The "c" breaks off the warning's pause and becomes the first letter of the new name, so
        // the stored name shows that no key was lost.
        fresh.device.typeLater("c", 3);
        fresh.device.typeText(":\\progs\\tool.zip\rTest\r");
        askJobQuestions(run);
        EXPECT_EQ(fresh.device.bells, 1) << name;
        EXPECT_EQ(run.fileName, "c:\\progs\\tool.zip") << name;
        EXPECT_EQ(rowText(fresh.screen, 13, 1, 39), " Name of the file:  c:\\progs\\tool.zip  ") << name;
        // Row 14 held the warning; the next question has to overwrite it completely.
        EXPECT_EQ(rowText(fresh.screen, 14, 1, 16), " You can send a ") << name;
    }
}

// Files the run would destroy or replace before they are sent, names a mailbox reads as
// commands, and files too big for the part size are refused with a warning that says why.
TEST_F(JobQuestionsTest, AFileToSendThatTheRunCannotTakeIsRefused) {
    namespace fs = std::filesystem;
    const std::string own = "THAT IS ONE OF KWIKUP'S OWN FILES: COPY IT TO ANOTHER NAME FIRST!!";
    // 1296420 is 255 times 5084, the most that is taken at part size 6000. One byte more is
    // refused, and the warning names a size that would do.
    const std::string tooBig = "TOO BIG FOR 255 PARTS OF 6000 BYTES: START KWIKUP WITH --part-size 6035!!";
    fs::create_directory("files");
    station.write("notes.upl", "an upload not yet sent");
    station.write("files/notes.upl", "an upload elsewhere");
    station.write("files/tool.zip", "x");
    station.write("TSTHOST.IN", "the last upload");
    // The link dangles for now; dummy2.txt is written just below. Together with the hard link it
    // checks that a file is recognised as kwikup's own by what it leads to, not by its name alone.
    fs::create_symlink("../dummy2.txt", "files/mail.txt");
    fs::create_hard_link("TSTHOST.IN", "files/copy.in");
    station.write("dummy2.txt", "an older info mail");
    station.write("largest.bin", "");
    // resize_file gives a file its size without writing the bytes, which keeps these large cases
    // quick. Only the length counts for the limits.
    fs::resize_file("largest.bin", 1296420);
    station.write("toobig.bin", "");
    fs::resize_file("toobig.bin", 1296421);
    station.write("huge.bin", "");
    fs::resize_file("huge.bin", 8094721);
    // The first line looks like an error report, but at 32 MiB the file is refused all the same,
    // with a warning of its own.
    station.write("HUGE.ERR", "7PLUS error report: TOOL.ZIP 9 1296421\r\n");
    fs::resize_file("HUGE.ERR", 32 << 20);
    // An empty warning means that the file may be sent.
    struct Case {
        std::string name;
        int partSize;
        std::optional<std::string> warning;
    };
    // A path that leaves the station and comes back still counts as the station, while the same
    // names under files are free unless they link to an own file. Names such as example.zip have
    // no file behind them and pass: absence is not refused here, the batch reports it. 8094720 is
    // 255 times 31744, the limit that no part size can raise.
    const Case cases[] = {
        {"notes.upl", 6000, own},
        {"..\\" + station.path().filename().string() + "\\NOTES.UPL", 6000, own},
        {"files/notes.upl", 6000, std::nullopt},
        {"tool.upl", 6000, own},
        {"Dummy2.TXT", 6000, own},
        {"dummy2.txtx", 6000, own},  // the DOS rules cut the extension to three characters
        {"files\\mail.txt", 6000, own},
        {"files/copy.in", 6000, own},
        {"tsthost.in", 6000, own},
        {"./format.def", 6000, own},
        {"format.$$$", 6000, own},
        {"dummy1.bat", 6000, own},
        {"ERROR.BAT", 6000, own},
        {"0", 6000, own},
        {"files\\tool.zip", 6000, std::nullopt},
        {"files\\dummy2.txt", 6000, std::nullopt},
        // The encoder sends them in the 8.3 form, as they are, and quoted in the batch.
        {"example.zip", 6000, std::nullopt},
        {"c:\\files\\ABOUT.TXT", 6000, std::nullopt},
        {"Acct.zip", 6000, std::nullopt},
        {"my file.zip", 6000, std::nullopt},
        {"largest.bin", 6000, std::nullopt},
        {"toobig.bin", 6000, tooBig},
        {"toobig.bin", 7000, std::nullopt},
        {"largest.bin", 3000, "TOO BIG FOR 255 PARTS OF 3000 BYTES: START KWIKUP WITH --part-size 5964!!"},
        {"huge.bin", 6000, "TOO BIG FOR 7PLUS: AT MOST 8094720 BYTES IN 255 PARTS OF 36564!!"},
        {"huge.err", 6000, "TOO BIG TO SEND, AND NO 7PLUS ERROR REPORT THAT KWIKUP CAN ANSWER!!"},
        {"my;file.zip", 6000, "NO , ; = < > | % + * ? \" IN THE NAME!!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusalOfFileToSend(c.name, c.partSize), c.warning) << c.name << " at " << c.partSize;
        // Every warning fits the row below the question.
        if (c.warning) {
            EXPECT_LE(c.warning->size(), 78u) << *c.warning;
        }
    }
}

// The header carries 60 characters of the name on disk, as the encoder cuts it.
TEST_F(JobQuestionsTest, ANameTheHeaderCutsIsNamedAsTheReceiverGetsIt) {
    // 66 characters, of which the receiver gets 59: the 56 letters and ".gz". The name is asked
    // for in capitals but comes back as it is spelled on disk.
    const std::string longName = std::string(56, 'n') + "_v1.tar.gz";
    station.write(longName, "x");
    station.write(std::string(60, 's'), "x");
    station.write(std::string(61, 'p'), "x");
    EXPECT_EQ(cutNameOfFileToSend(upperCase(longName)), std::string(56, 'n') + ".gz");
    // No value means that the name arrives uncut, which holds up to and including 60 characters.
    // The 61 letters of the next check have no extension and simply lose the last one.
    EXPECT_EQ(cutNameOfFileToSend(std::string(60, 's')), std::nullopt);
    EXPECT_EQ(cutNameOfFileToSend(std::string(61, 'p')), std::string(60, 'p'));
    EXPECT_EQ(cutNameOfFileToSend("tool.zip"), std::nullopt);
}

// Parts to send again that the file does not make are refused, every list alike, with the
// parts that do not exist.
TEST_F(JobQuestionsTest, ChosenPartsTheFileDoesNotMakeAreRefused) {
    namespace fs = std::filesystem;
    // A part of 6000 bytes carries 84 * 62 = 5208 bytes of the file. Five full parts make 26040,
    // and the one extra byte opens the sixth.
    station.write("six.bin", std::string(5 * 84 * 62 + 1, 's'));  // 6 parts of 6000 bytes
    struct Case {
        std::string list;
        std::optional<std::string> warning;
    };
    const std::string six = " NOT EXIST: THE FILE HAS 6 PARTS OF 6000 BYTES!!";
    // An open end runs to the last part and an open start begins at the first, so "5-" is fine and
    // "-9" is refused for 7-9 alone. Existing parts are dropped from the warning: of
    // "2,8,10-12,200" the 2 is not named. After five entries the list is cut short with dots,
    // which keeps the warning within its row.
    const Case cases[] = {
        {"", std::nullopt},
        {"5-6", std::nullopt},
        {"3,6", std::nullopt},
        {"5-", std::nullopt},
        {"7", "PART 7 DOES" + six},
        {"5-9", "PARTS 7-9 DO" + six},
        {"-9", "PARTS 7-9 DO" + six},
        {"7-", "PART 7 DOES" + six},
        {"2,8,10-12,200", "PARTS 8,10-12,200 DO" + six},
        {"7,9,11,13,15,17,19,21,23", "PARTS 7,9,11,13,15,... DO" + six},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusalOfChosenParts(c.list, "six.bin", 6000), c.warning) << c.list;
    }
    // Without the file there is no number of parts to compare with, so nothing is refused.
    EXPECT_EQ(refusalOfChosenParts("7", "missing.bin", 6000), std::nullopt);
    // At 36564 the 26041 bytes fit in one part, which also changes the wording to the singular.
    EXPECT_EQ(refusalOfChosenParts("2", "six.bin", 36564), "PART 2 DOES NOT EXIST: THE FILE HAS 1 PART OF 36564 BYTES!!");
}

TEST_F(JobQuestionsTest, EachWarningStandsBelowItsPromptForTwoSeconds) {
    struct Case {
        std::string typed;
        int promptRow;
        std::string prompt;
        std::string warning;
    };
    const Case cases[] = {
        {"@@bottom\r", 9, " Destination:  ", " 7PLUS READS A LINE BEGINNING WITH @@ AS A TEMPLATE MARKER!! "},
        {"SB ALL\rmy;file\r", 13, " Name of the file:  ", " NO , ; = < > | % + * ? \" IN THE NAME!! "},
        {"SB ALL\rtsthost.in\r", 13, " Name of the file:  ",
         " THAT IS ONE OF KWIKUP'S OWN FILES: COPY IT TO ANOTHER NAME FIRST!! "},
        {"SB ALL\rtool.zip\r" + std::string(61, 'd') + "\r", 17, " Description: ", " MAXIMUM 60 CHARS!! "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        testing::FakeConsole fresh;
        prepareQuestionScreen(fresh.screen);
        RunState run;
        fresh.device.typeText(c.typed);
        // The script ends right after the refused answer, so the exception comes when the repeated
        // question waits for a key. It leaves the screen just as the user would find it after the
        // warning.
        EXPECT_THROW(askJobQuestions(run), testing::KeyScriptExhausted);
        ASSERT_EQ(fresh.device.framesWhenPausing.size(), 1u);
        const ScreenFrame& warning = fresh.device.framesWhenPausing[0];
        const int width = static_cast<int>(c.warning.size());
        EXPECT_EQ(rowText(warning, c.promptRow + 1, 1, width), c.warning);
        EXPECT_EQ(warning[cellIndex(c.promptRow, 1)].attribute, 0x1C);
        EXPECT_EQ(warning[cellIndex(c.promptRow, width - 1)].attribute, 0x1E);
        // Nothing was typed during the pause: the question came again after 36 ticks.
        EXPECT_EQ(fresh.device.now, 36u);
        // The refused text must be gone from the prompt's row, and the warning from the row below.
        EXPECT_EQ(rowText(fresh.screen, c.promptRow), c.prompt + std::string(80 - c.prompt.size(), ' '));
        EXPECT_EQ(rowText(fresh.screen, c.promptRow + 1), blanks);
    }
}

}  // namespace
}  // namespace kwikup
