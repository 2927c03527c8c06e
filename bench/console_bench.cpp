// Figures for the console: bytes sent to a terminal for the start screen and for typed
// characters, beside what ncurses sends for the same screens to the same terminal, and how
// fast the line editor takes a pasted line.
#include "console/Console.h"
#include "console/LineInput.h"
#include "platform/terminal/FramePainter.h"
#include "run/RunSequence.h"
#include "support/FakeConsoleDevice.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <curses.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace kwikup {
namespace {

// A fake device that paints every frame for the terminal of `term` and counts the bytes.
class PaintingDevice : public testing::FakeConsoleDevice {
public:
    explicit PaintingDevice(const std::string& term = "xterm-256color") : painter(codesFor(term)) {}

    void show(const ScreenFrame& frame, const CursorView& cursor) override {
        FakeConsoleDevice::show(frame, cursor);
        lastShowBytes = painter.paint(frame, cursor).size();
        bytes += lastShowBytes;
    }

    std::size_t bytes = 0;
    std::size_t lastShowBytes = 0;

private:
    static TerminalCodes codesFor(const std::string& term) {
        ::setenv("TERM", term.c_str(), 1);
        return setUpTerminfo(-1) ? terminfoCodes(true) : ecma48Codes(true);
    }

    FramePainter painter;
};

const std::string titleBar = "              KWIKUP       Ver. 1.4 (English version)       QZ0XWV              ";
const std::string destinationPrompt = "Destination:  ";

void drawStartScreen(Console& screen) {
    screen.setColors(14, 9);
    screen.clearWindow();
    showStartScreen(screen);
}

// Bytes for one character typed by hand at the end of an answer of 40 characters.
std::size_t typedAtEnd(const std::string& term, const std::vector<Key>& setUp = {}) {
    PaintingDevice device(term);
    Console screen(device);
    drawStartScreen(screen);
    screen.locate(9, 2);
    std::uint64_t tick = 1;
    for (int i = 0; i < 40; ++i) device.typeLater(Key(1, static_cast<char>('a' + i % 26)), tick++);
    for (const Key& key : setUp) device.typeLater(key, tick++);
    device.typeLater("B", tick++);
    try {
        readLine(screen, destinationPrompt);
    } catch (const testing::KeyScriptExhausted&) {
    }
    // The editor shows the screen each time it waits: the last time is after the B.
    return device.lastShowBytes;
}

const std::string questionLine = "Give the name of the destination e.g. SB ALL@EU or SP CALL@HOMEBBS  etc.";

// From the start screen to the first question: the window cleared, a line and the prompt.
void drawFirstQuestion(Console& screen) {
    screen.clearWindow();
    screen.locate(8, 2);
    screen.printLine(questionLine);
    screen.locate(9, 2);
    screen.printLine(destinationPrompt);
}

struct NcursesFigures {
    long startScreen = -1;
    long firstQuestion = -1;
    long typedCharacter = -1;
};

std::string drain(int fd) {
    std::string bytes;
    char buffer[4096];
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 50) > 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

// ncurses draws the same two screens into an 80 x 25 pseudo-terminal, in a child process
// of its own, so that its terminal set-up stays apart from ours.
NcursesFigures ncursesFigures(const std::string& term) {
    int channel[2];
    if (::pipe(channel) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        NcursesFigures figures;
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        int master = -1;
        int slave = -1;
        if (::openpty(&master, &slave, nullptr, nullptr, &size) == 0) {
            termios raw{};
            tcgetattr(slave, &raw);
            cfmakeraw(&raw);
            tcsetattr(slave, TCSANOW, &raw);
            ::unsetenv("LINES");
            ::unsetenv("COLUMNS");
            FILE* out = ::fdopen(::dup(slave), "w");
            FILE* in = ::fdopen(::dup(slave), "r");
            SCREEN* screen = newterm(term.c_str(), out, in);
            if (screen != nullptr) {
                set_term(screen);
                start_color();
                const bool sixteen = COLORS >= 16;
                const attr_t bright = sixteen ? A_NORMAL : A_BOLD;
                init_pair(1, static_cast<short>(sixteen ? COLOR_YELLOW + 8 : COLOR_YELLOW), COLOR_BLUE);
                init_pair(2, COLOR_RED, COLOR_WHITE);
                curs_set(0);
                bkgdset(COLOR_PAIR(1) | ' ');
                erase();
                attrset(COLOR_PAIR(2));
                mvaddstr(0, 0, titleBar.c_str());
                attrset(COLOR_PAIR(1) | bright);
                mvaddstr(2, 1, "Strike any key to proceed or");
                mvaddstr(3, 1, "press F2 to make the configuration file");
                refresh();
                figures.startScreen = static_cast<long>(drain(master).size());

                move(1, 0);
                clrtobot();
                mvaddstr(7, 1, questionLine.c_str());
                mvaddstr(8, 1, destinationPrompt.c_str());
                refresh();
                figures.firstQuestion = static_cast<long>(drain(master).size());

                std::string answer = destinationPrompt;
                for (int i = 0; i < 40; ++i) answer += static_cast<char>('a' + i % 26);
                mvaddstr(8, 1, answer.c_str());
                curs_set(1);
                refresh();
                drain(master);
                addch('B');
                refresh();
                figures.typedCharacter = static_cast<long>(drain(master).size());
                endwin();
            }
        }
        [[maybe_unused]] ssize_t written = ::write(channel[1], &figures, sizeof figures);
        ::_exit(0);
    }
    ::close(channel[1]);
    NcursesFigures figures;
    if (::read(channel[0], &figures, sizeof figures) != sizeof figures) figures = {};
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return figures;
}

// The start screen, the first question and a typed character on one terminal, ours beside
// ncurses's.
void BesideNcurses(benchmark::State& state, const std::string& term) {
    std::size_t startScreen = 0;
    std::size_t firstQuestion = 0;
    std::size_t typed = 0;
    for (auto _ : state) {
        PaintingDevice device(term);
        Console screen(device);
        drawStartScreen(screen);
        screen.refresh();
        startScreen = device.bytes;
        drawFirstQuestion(screen);
        screen.refresh();
        firstQuestion = device.bytes - startScreen;
        typed = typedAtEnd(term);
    }
    const NcursesFigures theirs = ncursesFigures(term);
    state.counters["startScreenBytes"] = static_cast<double>(startScreen);
    state.counters["ncursesStartScreenBytes"] = static_cast<double>(theirs.startScreen);
    state.counters["firstQuestionBytes"] = static_cast<double>(firstQuestion);
    state.counters["ncursesFirstQuestionBytes"] = static_cast<double>(theirs.firstQuestion);
    state.counters["typedBytes"] = static_cast<double>(typed);
    state.counters["ncursesTypedBytes"] = static_cast<double>(theirs.typedCharacter);
}
BENCHMARK_CAPTURE(BesideNcurses, xterm_256color, std::string("xterm-256color"))->Iterations(20);
BENCHMARK_CAPTURE(BesideNcurses, tmux_256color, std::string("tmux-256color"))->Iterations(20);
BENCHMARK_CAPTURE(BesideNcurses, screen, std::string("screen"))->Iterations(20);
BENCHMARK_CAPTURE(BesideNcurses, linux, std::string("linux"))->Iterations(20);

void StartScreenBytes(benchmark::State& state) {
    std::size_t startScreen = 0;
    std::size_t oneMore = 0;
    for (auto _ : state) {
        PaintingDevice device;
        Console screen(device);
        drawStartScreen(screen);
        screen.refresh();
        startScreen = device.bytes;
        screen.printLine("x");
        screen.refresh();
        oneMore = device.bytes - startScreen;
    }
    state.counters["startScreenBytes"] = static_cast<double>(startScreen);
    state.counters["oneMoreLineBytes"] = static_cast<double>(oneMore);
}
BENCHMARK(StartScreenBytes);

// Bytes for one character typed by hand into an answer of 40 different characters: at its
// end, and in its middle in overwrite and in insert mode.
void TypedCharacterBytes(benchmark::State& state) {
    const Key home("\0\x47", 2);
    const Key ins("\0\x52", 2);
    const Key right("\0\x4d", 2);
    std::size_t atEnd = 0;
    std::size_t middleOverwrite = 0;
    std::size_t middleInsert = 0;
    for (auto _ : state) {
        atEnd = typedAtEnd("xterm-256color");
        std::vector<Key> toMiddle{home};
        for (int i = 0; i < 20; ++i) toMiddle.push_back(right);
        middleOverwrite = typedAtEnd("xterm-256color", toMiddle);
        toMiddle.push_back(ins);
        middleInsert = typedAtEnd("xterm-256color", toMiddle);
    }
    state.counters["atEndBytes"] = static_cast<double>(atEnd);
    state.counters["middleOverwriteBytes"] = static_cast<double>(middleOverwrite);
    state.counters["middleInsertBytes"] = static_cast<double>(middleInsert);
}
BENCHMARK(TypedCharacterBytes);

// A pasted line of 255 characters: every key is queued before the editor starts.
void PastedLine(benchmark::State& state) {
    const std::string line(255, 'p');
    for (auto _ : state) {
        PaintingDevice device;
        Console screen(device);
        drawStartScreen(screen);
        screen.locate(9, 2);
        device.typeText(line + "\r");
        benchmark::DoNotOptimize(readLine(screen, destinationPrompt));
    }
    state.counters["keysPerSecond"] =
        benchmark::Counter(static_cast<double>(state.iterations() * (line.size() + 1)), benchmark::Counter::kIsRate);
}
BENCHMARK(PastedLine);

}  // namespace
}  // namespace kwikup

BENCHMARK_MAIN();
