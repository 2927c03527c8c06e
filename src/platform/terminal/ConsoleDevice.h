#pragma once

#include "platform/terminal/ScreenFrame.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace kwikup {

// A PC key: one character for an ordinary key, or the code 0 and a scan code for an
// extended key.
using Key = std::string;

// Ctrl+Break as the PC keyboard buffer holds it: a zero word.
inline const Key ctrlBreakKey("\0\0", 2);

// What the console needs of its host: a display for the screen model, a keyboard that
// queues keys, the PC timer tick, and the standard output that the endings write to.
class ConsoleDevice {
public:
    virtual ~ConsoleDevice() = default;

    // Brings the display up to date with the model.
    virtual void show(const ScreenFrame& frame, const CursorView& cursor) = 0;
    // Rows `top` to `bottom` (1-25) of the model have moved up one, the bottom one now
    // blank in `attribute`. The display moves what it shows with them, so that text an
    // outside program left there moves too, as it does on the PC screen.
    virtual void scrollRowsUp(int top, int bottom, std::uint8_t attribute) = 0;
    virtual void ringBell() = 0;

    virtual bool keyboardIsTerminal() const = 0;
    // Appends every key that has arrived by now to the queue, without waiting.
    virtual void collectKeys(std::deque<Key>& queue) = 0;
    // True once keyboard input that is not a terminal has run out and every key of it
    // has been collected.
    virtual bool keyboardEnded() const = 0;
    // Returns when a key can be collected or the tick count has reached the deadline;
    // without a deadline, also when the keyboard has ended.
    virtual void waitForKey(std::optional<std::uint64_t> deadlineTick) = 0;
    // Drops whatever has been typed and not yet collected.
    virtual void discardTypeAhead() = 0;
    // PC timer ticks since start-up, 18.2065 a second.
    virtual std::uint64_t ticks() = 0;

    // Whether the standard output goes to the display rather than elsewhere.
    virtual bool standardOutputIsConsole() const = 0;
    // Writes to the standard output; on the display it starts at the cursor and takes the
    // attribute given.
    virtual void writeStandardOutput(std::string_view text, const CursorView& at,
                                     std::uint8_t attribute) = 0;

    // Gives the terminal to an outside program with the cursor shown at `at`, in the
    // state found at start-up.
    virtual void handOver(const CursorView& at) = 0;
    // Takes it back; returns where the outside program left the cursor, when the
    // terminal can tell.
    virtual std::optional<CursorView> takeBack() = 0;
    // Gives the terminal back for good: modes as found, cursor shown in its start-up
    // shape, colours reset, contents kept.
    virtual void release(const CursorView& at) = 0;
};

}  // namespace kwikup
