// kwikup in real X terminal emulators on a virtual X server, typed into with the X
// keyboard and read by the pixels of screenshots: the screens' colours, the editing keys,
// the terminal's answers over a slow link, and the cursor given back as it was.
#include "emulators/XDisplay.h"
#include "support/TemporaryRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace kwikup::emulators {
namespace {

namespace fs = std::filesystem;

const std::string configured = "@@top\r\nSB OLD\r\n%O %p/%q   <KWIKUP\r\n\r\n@@bottom\r\nA\r\nB\r\n/EX\r\n";

struct Emulator {
    const char* name;
    // The command line up to the program it runs, for a window of 80 x 25 at the top left
    // in DejaVu Sans Mono of 15 pixels; {screenrc} stands for a GNU screen configuration
    // without the start-up message.
    std::vector<std::string> command;
};

// The emulators see only the font directory of fonts-dejavu-core, which the test set-up
// installs: what else the machine has installed chooses neither the font nor a fallback,
// so the glyphs' ink is the same on every machine.
std::string onlyTheTestFont(const fs::path& cache) {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
           "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n  <cachedir>" + cache.string() + "</cachedir>\n"
           "</fontconfig>\n";
}

void PrintTo(const Emulator& emulator, std::ostream* out) { *out << emulator.name; }

// Colours by what the emulators' palettes have in common: the ANSI blue, red and light
// grey are darker than the bright yellow and light red.
bool isBlue(const Pixel& p) { return p.blue >= 128 && p.red < 80 && p.green < 80; }
bool isYellow(const Pixel& p) { return p.red >= 200 && p.green >= 200 && p.blue < 128; }
bool isRed(const Pixel& p) { return p.red >= 140 && p.red < 235 && p.green < 80 && p.blue < 80; }
bool isLightRed(const Pixel& p) { return p.red >= 235 && p.green < 140 && p.blue < 140; }
bool isLightGrey(const Pixel& p) {
    return p.red >= 150 && p.red <= 240 && std::abs(p.red - p.green) < 16 && std::abs(p.red - p.blue) < 16;
}

// Where the 80 x 25 cells lie on the screen, found from the start screen: rows 2 to 25 are blue.
struct CellGrid {
    int left = 0;
    int top = 0;
    int cellWidth = 0;
    int cellHeight = 0;

    Area row(int number) const { return {left, top + (number - 1) * cellHeight, 80 * cellWidth, cellHeight}; }
};

std::optional<CellGrid> gridOfStartScreen(const Screenshot& shot) {
    int left = shot.width, right = -1, top = shot.height, bottom = -1;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (!isBlue(shot.at(x, y))) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return std::nullopt;
    CellGrid grid;
    grid.cellWidth = (right - left + 1) / 80;
    grid.cellHeight = (bottom - top + 1) / 24;
    if (grid.cellWidth == 0 || grid.cellHeight == 0) return std::nullopt;
    grid.left = left;
    grid.top = top - grid.cellHeight;
    return grid;
}

bool mostlyBlue(const Screenshot& shot) { return shareOf(shot, {0, 0, shot.width, shot.height}, isBlue) > 0.1; }

long differingPixels(const Screenshot& a, const Screenshot& b) {
    if (a.pixels.size() != b.pixels.size()) return -1;
    long count = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] == b.pixels[i] ? 0 : 1;
    return count;
}

class InEmulator : public ::testing::TestWithParam<Emulator> {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "xwd", GetParam().command[0].c_str()}) {
            ASSERT_TRUE(programInstalled(tool)) << tool << " is missing: tools/setup-debian --tests installs it";
        }
        if (!display.failure().empty()) GTEST_SKIP() << "no X server can run here: " << display.failure();
        ASSERT_TRUE(fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"))
            << "DejaVu Sans Mono is missing: tools/setup-debian --tests installs fonts-dejavu-core";
        work = kwikup::testing::temporaryRoot() /
               ("kwikup-emulator-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(work);
        fs::create_directories(work / "station");
        std::ofstream(work / "station" / "format.def", std::ios::binary) << configured;
        std::ofstream(work / "fonts.conf") << onlyTheTestFont(work / "fontconfig-cache");
    }
    // A failed test's station and last screen (xwd) are kept in the build tree, to look at.
    void TearDown() override {
        if (work.empty()) return;
        if (HasFailure()) {
            display.runTool("xwd -root -silent > " + (work / "last-screen.xwd").string());
            const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string name = std::string(test->test_suite_name()) + "." + test->name();
            for (char& c : name) c = c == '/' ? '-' : c;
            const fs::path kept = fs::path(KWIKUP_BUILD_DIR) / "failed-emulator-tests" / name;
            fs::remove_all(kept);
            fs::create_directories(kept);
            fs::copy(work, kept, fs::copy_options::recursive);
            std::cerr << "the station and the last screen are kept in " << kept.string() << "\n";
        }
        fs::remove_all(work);
    }

    // Starts the emulator on a shell that shows "R" and the cursor behind it, runs
    // `program` in the station once told to, and shows "R" and the cursor again after it.
    // Gives the screen before the program, with the emulator's window focused.
    std::optional<Screenshot> startEmulator(const std::string& program) {
        {
            std::ofstream script(work / "run");
            script << "cd " << (work / "station").string() << "\n"
                   << "printf '\\033[H\\033[2JR'\n: > ../shown\n"
                   << "while [ ! -e ../go ]; do sleep 0.1; done\n"
                   << program << "\necho $? > ../exit-status\n"
                   << "printf '\\033[H\\033[2JR'\n: > ../shown-after\n"
                   << "while :; do sleep 1; done\n";
        }
        std::ofstream(work / "screenrc") << "startup_message off\nautodetach off\n";
        std::vector<std::string> command;
        for (const std::string& part : GetParam().command)
            command.push_back(part == "{screenrc}" ? (work / "screenrc").string() : part);
        command.push_back("sh");
        command.push_back((work / "run").string());
        display.start(command, {"LANG=C.UTF-8", "FONTCONFIG_FILE=" + (work / "fonts.conf").string()});
        const std::string window = display.runTool("timeout 20 xdotool search --sync --onlyvisible --name .");
        std::istringstream windows(window);
        std::string id;
        windows >> id;
        if (id.empty()) return std::nullopt;
        display.runTool("xdotool windowfocus --sync " + id);
        display.runTool("xdotool mousemove --window " + id + " 5 5");
        if (!waitForFile("shown")) return std::nullopt;
        return display.waitForStillScreen();
    }

    bool waitForFile(const std::string& name, std::chrono::seconds limit = std::chrono::seconds(45)) {
        const auto giveUp = std::chrono::steady_clock::now() + limit;
        while (!fs::exists(work / name)) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    // Lets the program start and gives the cell grid of its start screen.
    std::optional<CellGrid> goToStartScreen() {
        std::ofstream(work / "go");
        const auto shot = display.waitForScreen(mostlyBlue);
        if (!shot) return std::nullopt;
        startScreen = *shot;
        return gridOfStartScreen(*shot);
    }

    bool waitForYellowOn(const CellGrid& grid, int row) {
        return display
            .waitForScreen([&](const Screenshot& shot) { return shareOf(shot, grid.row(row), isYellow) > 0.005; })
            .has_value();
    }

    // After the program's end: the screen is as before it, pixel for pixel, and stays so
    // (a cursor left blinking would not).
    void expectScreenAsBefore(const Screenshot& before) {
        ASSERT_TRUE(waitForFile("exit-status")) << "the program did not end";
        ASSERT_TRUE(waitForFile("shown-after"));
        std::ifstream status(work / "exit-status");
        std::string exitStatus;
        status >> exitStatus;
        EXPECT_EQ(exitStatus, "0");
        const auto after = display.waitForScreen([&](const Screenshot& shot) { return shot == before; },
                                                 std::chrono::seconds(3));
        const Screenshot last = display.screenshot();
        EXPECT_EQ(differingPixels(last, before), 0) << "pixels that differ from the screen before the program";
        EXPECT_TRUE(after.has_value());
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        EXPECT_EQ(differingPixels(display.screenshot(), before), 0) << "a moment later";
    }

    std::optional<std::string> stationFile(const std::string& name) const {
        std::ifstream in(work / "station" / name, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string kwikup() const { return std::string(KWIKUP_BIN_DIR) + "/kwikup"; }

    static inline int counter = 0;
    VirtualDisplay display;
    fs::path work;
    Screenshot startScreen;
};

TEST_P(InEmulator, TheScreensTheEditingKeysAndTheCursorAfterTheEnd) {
    const auto before = startEmulator(kwikup());
    ASSERT_TRUE(before.has_value());
    const auto grid = goToStartScreen();
    ASSERT_TRUE(grid.has_value());
    // Before kwikup, a block cursor shows behind the "R".
    const Pixel background = before->at(grid->left + 4 * grid->cellWidth, grid->top);
    const Area cursorCell{grid->left + grid->cellWidth, grid->top, grid->cellWidth, grid->cellHeight};
    EXPECT_GT(shareOf(*before, cursorCell, [&](const Pixel& p) { return !(p == background); }), 0.5);

    const Area title = grid->row(1);
    EXPECT_GT(shareOf(startScreen, title, isLightGrey), 0.6) << "the title bar's background";
    EXPECT_GT(shareOf(startScreen, title, isRed), 0.02) << "the title bar's text";
    for (int row : {2, 3, 4, 13, 25}) {
        EXPECT_GT(shareOf(startScreen, grid->row(row), isBlue), 0.8) << "row " << row;
    }
    EXPECT_GT(shareOf(startScreen, grid->row(3), isYellow), 0.01) << "the start screen's text";
    EXPECT_EQ(shareOf(startScreen, grid->row(2), isYellow), 0.0);

    // The line is typed over until Insert is pressed.
    display.typeText("x");
    ASSERT_TRUE(waitForYellowOn(*grid, 9)) << "the destination prompt";
    display.typeText("Hello World");
    display.pressKeys("Home");
    display.typeText("X");
    display.pressKeys("End BackSpace Left Left Delete Home Insert");
    display.typeText("AB");
    display.pressKeys("Return");
    ASSERT_TRUE(waitForYellowOn(*grid, 13)) << "the file name prompt";
    display.typeText("my;tool.zip");
    display.pressKeys("Return");
    const auto warning = display.waitForScreen(
        [&](const Screenshot& shot) { return shareOf(shot, grid->row(14), isLightRed) > 0.01; });
    EXPECT_TRUE(warning.has_value()) << "the warning in light red";
    display.typeText("c:\\a.b");
    display.pressKeys("Return");
    ASSERT_TRUE(waitForYellowOn(*grid, 17)) << "the description prompt";
    display.typeText("short");
    display.pressKeys("Return");
    // A bare name of three characters ends in the failure trap, after the info mail.
    expectScreenAsBefore(*before);
    const auto mail = stationFile("dummy2.txt");
    ASSERT_TRUE(mail.has_value());
    EXPECT_EQ(mail->substr(0, mail->find('\n') + 1), "ABXello Wol\r\n");
}

TEST_P(InEmulator, CtrlCAtAPromptGivesTheCursorBackAsItWas) {
    const auto before = startEmulator(kwikup());
    ASSERT_TRUE(before.has_value());
    const auto grid = goToStartScreen();
    ASSERT_TRUE(grid.has_value());
    display.typeText("x");
    ASSERT_TRUE(waitForYellowOn(*grid, 9));
    display.pressKeys("ctrl+c");
    // "Hit any key to return to system".
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    display.pressKeys("space");
    expectScreenAsBefore(*before);
}

TEST_P(InEmulator, OverASlowLinkTheAnswersAreNeverKeys) {
    const auto before = startEmulator(std::string(KWIKUP_BIN_DIR) + "/slow-link 1 " + kwikup());
    ASSERT_TRUE(before.has_value());
    const auto grid = goToStartScreen();
    ASSERT_TRUE(grid.has_value());
    // The answers to kwikup's queries come a second late: the start screen waits for a key.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(shareOf(display.screenshot(), grid->row(9), isYellow), 0.0) << "the start screen was passed";
    display.typeText("x");
    ASSERT_TRUE(waitForYellowOn(*grid, 9));
    display.typeText("SB ALL");
    display.pressKeys("Return");
    ASSERT_TRUE(waitForYellowOn(*grid, 13));
    display.typeText("c:\\a.b");
    display.pressKeys("Return");
    ASSERT_TRUE(waitForYellowOn(*grid, 17));
    display.typeText("short");
    display.pressKeys("Return");
    expectScreenAsBefore(*before);
    const auto mail = stationFile("dummy2.txt");
    ASSERT_TRUE(mail.has_value());
    EXPECT_EQ(mail->substr(0, mail->find('\n') + 1), "SB ALL\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Emulators, InEmulator,
    ::testing::Values(
        Emulator{"xterm", {"xterm", "-fa", "DejaVu Sans Mono:pixelsize=15", "-geometry", "80x25+0+0", "-e"}},
        Emulator{"urxvt", {"urxvt", "+sb", "-fn", "xft:DejaVu Sans Mono:pixelsize=15", "-geometry", "80x25+0+0", "-e"}},
        Emulator{"st", {"st", "-f", "DejaVu Sans Mono:pixelsize=15", "-g", "80x25+0+0", "-e"}},
        Emulator{"screenInXterm", {"xterm", "-fa", "DejaVu Sans Mono:pixelsize=15", "-geometry", "80x25+0+0", "-e",
                                   "screen", "-c", "{screenrc}"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kwikup::emulators
