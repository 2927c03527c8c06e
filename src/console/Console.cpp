/*
 * Keeps a text screen as an array of cells with a cursor and current colours, and passes it to a
 * ConsoleDevice. Writing changes the cells only; refresh hands the whole array and the cursor to
 * the device, while a scroll is also reported to it at once. Keys travel the other way, collected
 * from the device into keyQueue, from which the reading and waiting methods take them. While
 * another program has the terminal, between handOver and takeBack, the cursor may move, and
 * takeBack adopts its new place. Rows and columns count from 1, and the array index from 0.
 */
#include "console/Console.h"

#include "ground/FailureMessages.h"
#include "ground/RunFailure.h"

#include <algorithm>

namespace kwikup {

namespace {

// Not owned: ConsoleInstallation sets it and puts the former value back.
Console* installedConsole = nullptr;

// Ticks of a pause of `seconds`: 18 a second, plus one for every 5 seconds and one more
// for a remainder of 3 or 4, which keeps the rate at 18.2065.
std::uint64_t pauseTicks(std::int32_t seconds) {
    // For 8 seconds: 144 + 1 + 1 = 146 ticks, where 8 times 18.2065 is about 145.7.
    const std::uint64_t s = static_cast<std::uint64_t>(seconds);
    return 18 * s + s / 5 + (s % 5 >= 3 ? 1 : 0);
}

}  // namespace

std::uint8_t attributeOf(ColorPair colors) {
    // Foreground 20 on background 9 gives 1 * 16 + 4 + 128 = 148: the background keeps three bits,
    // and a foreground from 16 up sets the high bit.
    int attribute = (colors.background % 8) * 16 + colors.foreground % 16;
    if (colors.foreground >= 16) attribute += 128;
    return static_cast<std::uint8_t>(attribute);
}

Console::Console(ConsoleDevice& consoleDevice) : device(consoleDevice) {}

const Cell& Console::cell(int screenRow, int screenColumn) const {
    return cells[cellIndex(screenRow - 1, screenColumn - 1)];
}

void Console::setColors(int foreground, int background) {
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15) {
        throw RunFailure(failure::illegalFunctionCall, "setColors");
    }
    currentColors = {foreground, background};
    currentAttribute = attributeOf(currentColors);
}

void Console::blankRow(int screenRow) {
    for (int c = 0; c < screenColumns; ++c) cells[cellIndex(screenRow - 1, c)] = {' ', currentAttribute};
}

void Console::clearWindow() {
    for (int r = top; r <= bottom; ++r) blankRow(r);
    // The last screen row is cleared even when it lies outside the window.
    blankRow(screenRows);
    placeCursor(top, 1);
}

void Console::setTextWindow(int newTop, int newBottom) {
    if (newTop < 1 || newTop > newBottom || newBottom > screenRows) {
        throw RunFailure(failure::illegalFunctionCall, "setTextWindow");
    }
    top = newTop;
    bottom = newBottom;
    placeCursor(top, 1);
}

void Console::locate(int newRow, int newColumn) {
    // The last screen row can be reached although the window may end above it.
    const bool rowValid = (newRow >= top && newRow <= bottom) || newRow == screenRows;
    if (!rowValid || newColumn < 1 || newColumn > screenColumns) {
        throw RunFailure(failure::illegalFunctionCall, "locate");
    }
    placeCursor(newRow, newColumn);
}

void Console::placeCursor(int newRow, int newColumn) {
    // Held on the screen, so that no write can fall outside the cells whatever a caller
    // computed; column 81 is the place behind a full row.
    row = std::clamp(newRow, 1, screenRows);
    column = std::clamp(newColumn, 1, screenColumns + 1);
    cursorShown = false;
}

void Console::scrollWindowUp() {
    // Going from the top down, each row is read before it is overwritten.
    for (int r = top; r < bottom; ++r) {
        for (int c = 0; c < screenColumns; ++c) cells[cellIndex(r - 1, c)] = cells[cellIndex(r, c)];
    }
    blankRow(bottom);
    device.scrollRowsUp(top, bottom, currentAttribute);
}

void Console::lineEnd() {
    column = 1;
    // Leaving the last screen row leads back into the window: with a window of rows 1 to 24, a
    // line end on row 25 scrolls the window and continues on row 24.
    if (row == screenRows) row = bottom;
    if (row == bottom) {
        scrollWindowUp();
    } else {
        ++row;
    }
}

void Console::writeCharacter(std::uint8_t character) {
    // The wrap waits for the next character, so filling the bottom row does not scroll the window
    // by itself.
    if (column > screenColumns) lineEnd();
    cells[cellIndex(row - 1, column - 1)] = {character, currentAttribute};
    ++column;
}

void Console::printLine(std::string_view text) {
    const int freeCells = screenColumns - (column - 1);
    // Text that does not fit behind the cursor starts on a fresh row: at column 71 ten characters
    // still fit, eleven do not. From column 1 longer text simply wraps.
    if (static_cast<int>(text.size()) > freeCells && column != 1) lineEnd();
    for (char c : text) writeCharacter(static_cast<std::uint8_t>(c));
    lineEnd();
}

Key Console::pollKey() {
    device.collectKeys(keyQueue);
    // Ctrl+Break is dropped here. The end of the keyboard is raised only once the queue is empty,
    // so keys typed before it are still delivered; an empty key means that none is waiting.
    while (!keyQueue.empty()) {
        Key key = takeQueuedKey();
        if (key != ctrlBreakKey) return key;
    }
    if (device.keyboardEnded()) throw KeyboardEnded{};
    return {};
}

Key Console::waitKey() {
    refresh();
    for (;;) {
        Key key = pollKey();
        if (!key.empty()) return key;
        device.waitForKey(std::nullopt);
    }
}

void Console::beep() {
    refresh();
    device.ringBell();
}

void Console::pause(std::int32_t seconds) {
    refresh();
    device.collectKeys(keyQueue);
    // Keys typed before the pause do not cut it short. One that arrives during it does, and stays
    // queued for the next read.
    const std::size_t queuedBefore = keyQueue.size();
    std::optional<std::uint64_t> deadline;
    // Any other number of seconds, 0 and negative ones included, sets no deadline and waits for a
    // key.
    if (seconds >= 1 && seconds <= 131071) deadline = device.ticks() + pauseTicks(seconds);
    while (keyQueue.size() == queuedBefore) {
        if (deadline && device.ticks() >= *deadline) return;
        // Input that has run out can bring no key to end an endless pause.
        if (!deadline && device.keyboardEnded()) return;
        device.waitForKey(deadline);
        device.collectKeys(keyQueue);
    }
}

void Console::delay(std::uint64_t tickCount) {
    refresh();
    const std::uint64_t deadline = device.ticks() + tickCount;
    // Unlike in pause, a key does not end the wait; it is only queued.
    while (device.ticks() < deadline) {
        device.waitForKey(deadline);
        device.collectKeys(keyQueue);
    }
}

CursorView Console::cursorView() const {
    // Behind a full row the cursor is shown on the last column, as column 81 has no cell.
    return {row, column > screenColumns ? screenColumns : column, cursorShown, shownShape};
}

void Console::refresh() { device.show(cells, cursorView()); }

bool Console::hasQueuedKey() {
    device.collectKeys(keyQueue);
    return !keyQueue.empty();
}

// Returns false only when the keyboard has ended with nothing queued. The key stays in the queue,
// and the cursor is marked as shown only for the wait.
bool Console::waitForQueuedKey(CursorShape shape) {
    if (hasQueuedKey()) return true;
    cursorShown = true;
    shownShape = shape;
    refresh();
    while (!hasQueuedKey()) {
        if (device.keyboardEnded()) break;
        device.waitForKey(std::nullopt);
    }
    cursorShown = false;
    return !keyQueue.empty();
}

Key Console::takeQueuedKey() {
    // The queue must not be empty; callers check before they call.
    Key key = std::move(keyQueue.front());
    keyQueue.pop_front();
    return key;
}

void Console::discardTypeAhead() {
    // Collecting first brings in the keys the device already holds, so that clearing the queue
    // drops them too.
    device.collectKeys(keyQueue);
    keyQueue.clear();
    device.discardTypeAhead();
}

void Console::takeAnyKey() {
    // Looks at the queue directly and not through pollKey, so Ctrl+Break counts as a key here.
    while (!hasQueuedKey()) {
        if (device.keyboardEnded()) return;
        device.waitForKey(std::nullopt);
    }
    takeQueuedKey();
}

void Console::writeStandardOutput(std::string_view text) {
    // Brings the screen up to date first, so that the text follows what was printed before it.
    refresh();
    device.writeStandardOutput(text, cursorView(), cell(row, column > screenColumns ? screenColumns : column).attribute);
}

bool Console::standardStreamsAreConsole() const {
    return device.keyboardIsTerminal() && device.standardOutputIsConsole();
}

void Console::handOver() {
    refresh();
    device.handOver({row, column > screenColumns ? screenColumns : column, true, CursorShape::underline});
}

void Console::takeBack() {
    // Without a reported position the cursor stays where it was before handOver.
    if (const auto left = device.takeBack()) {
        row = left->row;
        column = left->column;
    }
    cursorShown = false;
    // A cursor left on the last screen row, below the window, scrolls the window and continues at
    // the start of its bottom row.
    if (row > bottom) lineEnd();
}

void Console::release() {
    refresh();
    device.release(cursorView());
}

// May be called only while a ConsoleInstallation is alive, as there is no console to refer to
// otherwise.
Console& console() { return *installedConsole; }

// Installations nest and must end in reverse order, since each restores the console it found.
ConsoleInstallation::ConsoleInstallation(Console& installed) : previous(installedConsole) {
    installedConsole = &installed;
}

ConsoleInstallation::~ConsoleInstallation() { installedConsole = previous; }

}  // namespace kwikup
