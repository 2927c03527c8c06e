#pragma once

#include "platform/ConsoleDevice.h"
#include "platform/FramePainter.h"
#include "platform/KeyDecoder.h"

#include <array>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <termios.h>

namespace kwikup {

struct DisplaySize {
    int rows = 0;
    int columns = 0;
};

// The console on a real terminal: the screen model drawn at the terminal's top-left, the
// keyboard read in raw mode and decoded into PC keys, ticks counted from a monotonic
// clock, Ctrl+Break taken from SIGINT.
//
// The display is the standard output when it is a terminal, else the controlling
// terminal, else nothing at all. The keyboard is the standard input; when it is not a
// terminal, every byte is a key.
class TerminalDevice : public ConsoleDevice {
public:
    TerminalDevice();
    ~TerminalDevice() override;
    TerminalDevice(const TerminalDevice&) = delete;
    TerminalDevice& operator=(const TerminalDevice&) = delete;

    // The size of the display, when there is one.
    std::optional<DisplaySize> displaySize() const;
    // Raw mode and the signal handlers: from here on the terminal is the console's.
    void start();

    void show(const ScreenFrame& frame, const CursorView& cursor) override;
    void scrollRowsUp(int top, int bottom, std::uint8_t attribute) override;
    void ringBell() override;
    bool keyboardIsTerminal() const override { return keyboardTerminal; }
    void collectKeys(std::deque<Key>& queue) override;
    bool keyboardEnded() const override { return inputEnded && readyKeys.empty(); }
    void waitForKey(std::optional<std::uint64_t> deadlineTick) override;
    void discardTypeAhead() override;
    std::uint64_t ticks() override;
    bool standardOutputIsConsole() const override { return stdoutIsDisplay; }
    void writeStandardOutput(std::string_view text, const CursorView& at, std::uint8_t attribute) override;
    void handOver(const CursorView& at) override;
    std::optional<CursorView> takeBack() override;
    void release(const CursorView& at) override;

private:
    void writeDisplay(std::string_view bytes);
    // The bytes that bring the terminal to the frame; while the terminal is smaller than
    // the screen, one line that says so instead, once.
    std::string picture(const ScreenFrame& frame, const CursorView& cursor);
    // Reads what the keyboard holds without waiting and decodes it.
    void readKeyboard();
    bool keyboardFull() const;
    void decode(std::string_view bytes);
    void takeSignals();
    void giveBack();
    void installSignalHandlers();
    void restoreStartupSignalHandlers();
    std::optional<CursorView> askCursorPosition();
    // Asks the terminal for its cursor's shape and colour, so that the end gives them back.
    void askStartupCursor();
    // Reads the keyboard until `answered` holds or `limit` has passed.
    void waitForAnswer(std::chrono::milliseconds limit, const std::function<bool()>& answered);
    // What the terminal answered to a query, whenever it came.
    void adoptAnswer(const std::string& answer);
    void updateRestoreCodes();
    // After a stop and SIGCONT: raw mode and the picture again.
    void resume();
    void adoptDisplaySize();
    void enterRawMode();
    void leaveRawMode();
    std::chrono::steady_clock::time_point timeOfTick(std::uint64_t tick) const;

    int displayFd = -1;
    bool ownDisplayFd = false;
    bool stdoutIsDisplay = false;
    bool keyboardTerminal = false;
    bool inputEnded = false;
    bool started = false;
    bool released = false;
    // Once the endings write to the standard output, the display is theirs.
    bool outputTaken = false;
    // The terminal's scrolling is held to the 25 rows while an outside program has it.
    bool scrollLimited = false;
    bool handedOver = false;
    // The signals the console handles itself while it has the terminal, and what they did before.
    static constexpr std::array<int, 6> ownSignals = {SIGINT, SIGWINCH, SIGTERM, SIGHUP, SIGTSTP, SIGCONT};
    std::array<struct sigaction, 6> startupActions{};
    termios startupModes{};
    std::unique_ptr<FramePainter> painter;
    // Colours reset, the cursor in its start-up shape and shown.
    std::string restoreCodes;
    std::unique_ptr<KeyDecoder> decoder;
    std::vector<Key> readyKeys;
    // The keys in the console's queue when it last collected.
    std::size_t queuedKeys = 0;
    ScreenFrame lastFrame{};
    CursorView lastCursor{};
    bool frameShown = false;
    bool tooSmallShown = false;
    bool askedShape = false;
    bool askedColor = false;
    bool shapeReported = false;
    bool colorReported = false;
    bool deviceAttributesAnswered = false;
    std::optional<CursorView> reportedCursor;
    std::chrono::steady_clock::time_point startTime;
    std::chrono::steady_clock::time_point lastInputTime;
};

// Gives the terminal back from wherever the program is (std::terminate, a fatal signal);
// async-signal-safe.
void restoreTerminalAfterCrash();

}  // namespace kwikup
