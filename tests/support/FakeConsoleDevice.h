#pragma once

#include "console/Console.h"
#include "platform/terminal/ConsoleDevice.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace kwikup::testing {

// A key script entry: the key and the tick at which it goes down.
struct ScriptedKey {
    Key key;
    std::uint64_t tick = 0;
};

// Thrown when the code under test waits for a key that the script does not hold. Not a
// std::exception, so that the program's own handlers let it through to the test.
struct KeyScriptExhausted {};

// A console device for unit tests: keys come from a script, time is a counter that
// waiting moves on, and everything shown or written is recorded.
class FakeConsoleDevice : public ConsoleDevice {
public:
    // Keys typed at the current tick (typed ahead, before whatever comes next).
    void type(const std::vector<Key>& keys);
    void typeText(std::string_view characters);
    // A key that goes down `ticksFromNow` ticks later.
    void typeLater(const Key& key, std::uint64_t ticksFromNow);
    // Keyboard input from a file or pipe: `endAfterScript` makes it end once the script is used up.
    bool terminalKeyboard = true;
    bool endAfterScript = false;
    bool stdoutIsConsole = true;

    void show(const ScreenFrame& frame, const CursorView& cursor) override;
    void scrollRowsUp(int, int, std::uint8_t) override { ++scrolls; }
    void ringBell() override { ++bells; }
    bool keyboardIsTerminal() const override { return terminalKeyboard; }
    void collectKeys(std::deque<Key>& queue) override;
    bool keyboardEnded() const override;
    void waitForKey(std::optional<std::uint64_t> deadlineTick) override;
    void discardTypeAhead() override;
    std::uint64_t ticks() override { return now; }
    bool standardOutputIsConsole() const override { return stdoutIsConsole; }
    void writeStandardOutput(std::string_view text, const CursorView& at, std::uint8_t attribute) override;
    void handOver(const CursorView& at) override;
    std::optional<CursorView> takeBack() override;
    void release(const CursorView& at) override;

    std::uint64_t now = 0;
    int bells = 0;
    int scrolls = 0;
    int shows = 0;
    ScreenFrame shownFrame{};
    // The frame on show each time a timed wait began, such as a pause.
    std::vector<ScreenFrame> framesWhenPausing;
    CursorView shownCursor{};
    std::string standardOutput;
    std::vector<CursorView> standardOutputPositions;
    bool released = false;
    int handOvers = 0;
    std::optional<CursorView> cursorLeftByChild;

private:
    std::deque<ScriptedKey> script;
};

// A console on a fake device, installed as the system's one console while it lives.
struct FakeConsole {
    FakeConsoleDevice device;
    Console screen{device};
    ConsoleInstallation installation{screen};
};

}  // namespace kwikup::testing
