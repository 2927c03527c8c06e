// Figures for the console: bytes sent to a terminal for the start screen and for typed
// characters, and how fast the line editor takes a pasted line.
#include "console/Console.h"
#include "console/LineInput.h"
#include "platform/FramePainter.h"
#include "run/RunSequence.h"
#include "support/FakeConsoleDevice.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace kwikup {
namespace {

// A fake device that paints every frame for an xterm-like terminal and counts the bytes.
class PaintingDevice : public testing::FakeConsoleDevice {
public:
    PaintingDevice() : painter(codesForXterm()) {}

    void show(const ScreenFrame& frame, const CursorView& cursor) override {
        FakeConsoleDevice::show(frame, cursor);
        lastShowBytes = painter.paint(frame, cursor).size();
        bytes += lastShowBytes;
    }

    std::size_t bytes = 0;
    std::size_t lastShowBytes = 0;

private:
    static TerminalCodes codesForXterm() {
        ::setenv("TERM", "xterm-256color", 1);
        return setUpTerminfo(-1) ? terminfoCodes(true) : ecma48Codes(true);
    }

    FramePainter painter;
};

void drawStartScreen(Console& screen) {
    screen.setColors(14, 9);
    screen.clearWindow();
    showStartScreen(screen);
}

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
        const auto measure = [&](const std::vector<Key>& setUp) {
            PaintingDevice device;
            Console screen(device);
            drawStartScreen(screen);
            screen.locate(9, 2);
            std::uint64_t tick = 1;
            for (int i = 0; i < 40; ++i) device.typeLater(Key(1, static_cast<char>('a' + i % 26)), tick++);
            for (const Key& key : setUp) device.typeLater(key, tick++);
            device.typeLater("B", tick++);
            try {
                readLine(screen, "Destination:  ");
            } catch (const testing::KeyScriptExhausted&) {
            }
            // The editor shows the screen each time it waits: the last time is after the B.
            return device.lastShowBytes;
        };
        atEnd = measure({});
        std::vector<Key> toMiddle{home};
        for (int i = 0; i < 20; ++i) toMiddle.push_back(right);
        middleOverwrite = measure(toMiddle);
        toMiddle.push_back(ins);
        middleInsert = measure(toMiddle);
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
        benchmark::DoNotOptimize(readLine(screen, "Destination:  "));
    }
    state.counters["keysPerSecond"] =
        benchmark::Counter(static_cast<double>(state.iterations() * (line.size() + 1)), benchmark::Counter::kIsRate);
}
BENCHMARK(PastedLine);

}  // namespace
}  // namespace kwikup

BENCHMARK_MAIN();
