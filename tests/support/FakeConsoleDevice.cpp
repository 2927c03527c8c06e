/*
 * Plays a console from a script: each key carries the tick at which it goes down, and in this
 * class only waitForKey moves the clock, so long pauses take no real time. Keys must be scripted
 * in order of tick, because a later key at the front holds back those behind it.
 */
#include "support/FakeConsoleDevice.h"

namespace kwikup::testing {

void FakeConsoleDevice::type(const std::vector<Key>& keys) {
    for (const Key& key : keys) script.push_back({key, now});
}

void FakeConsoleDevice::typeText(std::string_view characters) {
    for (char c : characters) script.push_back({Key(1, c), now});
}

void FakeConsoleDevice::typeLater(const Key& key, std::uint64_t ticksFromNow) {
    script.push_back({key, now + ticksFromNow});
}

void FakeConsoleDevice::show(const ScreenFrame& frame, const CursorView& cursor) {
    ++shows;
    shownFrame = frame;
    shownCursor = cursor;
}

void FakeConsoleDevice::collectKeys(std::deque<Key>& queue) {
    while (!script.empty() && script.front().tick <= now) {
        queue.push_back(script.front().key);
        script.pop_front();
    }
}

bool FakeConsoleDevice::keyboardEnded() const { return endAfterScript && script.empty(); }

void FakeConsoleDevice::waitForKey(std::optional<std::uint64_t> deadlineTick) {
    if (deadlineTick) framesWhenPausing.push_back(shownFrame);
    // Time jumps to whichever comes first: with a deadline of 55, a key at tick 7 ends the wait at
    // 7, and no key ends it at 55. The key stays in the script until it is collected or discarded.
    if (!script.empty() && (!deadlineTick || script.front().tick <= *deadlineTick)) {
        if (script.front().tick > now) now = script.front().tick;
        return;
    }
    if (deadlineTick) {
        if (*deadlineTick > now) now = *deadlineTick;
        return;
    }
    if (keyboardEnded()) return;
    // No key and no deadline are left, so this wait could never end.
    throw KeyScriptExhausted();
}

void FakeConsoleDevice::discardTypeAhead() {
    while (!script.empty() && script.front().tick <= now) script.pop_front();
}

void FakeConsoleDevice::writeStandardOutput(std::string_view text, const CursorView& at, std::uint8_t) {
    standardOutput += text;
    standardOutputPositions.push_back(at);
}

void FakeConsoleDevice::handOver(const CursorView& at) {
    ++handOvers;
    shownCursor = at;
}

std::optional<CursorView> FakeConsoleDevice::takeBack() { return cursorLeftByChild; }

void FakeConsoleDevice::release(const CursorView& at) {
    released = true;
    shownCursor = at;
}

}  // namespace kwikup::testing
