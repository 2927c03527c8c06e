/*
 * Reads one edited line from the console and repeats a question until its answer is accepted. Each
 * key is turned into an action and applied to the line in memory; the changed cells are then
 * written again from that line, so memory and not the screen decides what Enter returns. The
 * editor derives every cell from the one where the line starts, and corrects that start when
 * writing scrolls the screen. The prompt has to be written first, because the editor takes its
 * start from the cursor.
 */
#include "console/LineInput.h"

#include "ground/FailureMessages.h"
#include "ground/RunFailure.h"

#include <algorithm>

namespace kwikup {

namespace {

// Typed-ahead characters are entered in steps of at most this many, one redraw a step.
constexpr std::size_t typingStep = 16;

namespace scan {
constexpr int f1 = 59;
constexpr int f10 = 68;
constexpr int home = 71;
constexpr int left = 75;
constexpr int right = 77;
constexpr int end = 79;
constexpr int ins = 82;
constexpr int del = 83;
constexpr int ctrlLeft = 115;
constexpr int ctrlRight = 116;
constexpr int ctrlEnd = 117;
}  // namespace scan

enum class Action {
    type,
    enter,
    backspace,
    del,
    left,
    right,
    wordLeft,
    wordRight,
    home,
    end,
    deleteToEnd,
    deleteLine,
    switchInsert,
    tab,
    nothing,
    abandon,
    bell,
};

// These control codes go into the line as characters, Ctrl-Z (26) among them; the other codes
// below 32 are editing keys, do nothing or ring the bell in actionOf.
bool isTypedCode(unsigned char code) {
    switch (code) {
    case 1: case 4: case 15: case 16: case 17: case 19:
    case 22: case 23: case 24: case 25: case 26:
        return true;
    default:
        return code >= 32;
    }
}

// A key of two characters whose first is NUL carries a scan code in the second; one character is a
// plain code, and a key of another length rings the bell.
Action actionOf(const Key& key) {
    if (key == ctrlBreakKey) return Action::abandon;
    if (key.size() == 2 && key[0] == '\0') {
        const int scanCode = static_cast<unsigned char>(key[1]);
        switch (scanCode) {
        case scan::left: return Action::left;
        case scan::right: return Action::right;
        case scan::ctrlLeft: return Action::wordLeft;
        case scan::ctrlRight: return Action::wordRight;
        case scan::home: return Action::home;
        case scan::end: return Action::end;
        case scan::ctrlEnd: return Action::deleteToEnd;
        case scan::ins: return Action::switchInsert;
        case scan::del: return Action::del;
        default: return scanCode >= scan::f1 && scanCode <= scan::f10 ? Action::nothing : Action::bell;
        }
    }
    if (key.size() != 1) return Action::bell;
    const unsigned char code = static_cast<unsigned char>(key[0]);
    if (isTypedCode(code)) return Action::type;
    switch (code) {
    case 13: return Action::enter;
    case 8: return Action::backspace;
    case 29: return Action::left;
    case 28: return Action::right;
    case 2: return Action::wordLeft;
    case 6: return Action::wordRight;
    case 11: return Action::home;
    case 14: return Action::end;
    case 5: return Action::deleteToEnd;
    case 27: case 21: return Action::deleteLine;
    case 18: return Action::switchInsert;
    case 9: return Action::tab;
    case 10: case 20: return Action::nothing;
    case 3: return Action::abandon;
    default: return Action::bell;
    }
}

// Ins is left out on purpose: run clears insert mode before act toggles it, so with Ins in this
// list a second press would switch the mode on again. Typing, Tab, Backspace and Del leave the
// mode as it is.
bool switchesInsertOff(Action action) {
    switch (action) {
    case Action::enter: case Action::left: case Action::right: case Action::wordLeft: case Action::wordRight:
    case Action::home: case Action::end: case Action::deleteToEnd: case Action::deleteLine: case Action::abandon:
        return true;
    default:
        return false;
    }
}

// Ctrl+J switches insert mode off as well, though it does nothing else.
bool isCtrlJ(const Key& key) { return key.size() == 1 && key[0] == '\n'; }

bool isWordCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The line being edited and the screen cells it occupies.
class LineEditor {
public:
    explicit LineEditor(Console& console) : screen(console), startRow(console.cursorRow()), startColumn(console.cursorColumn()) {}

    std::string run() {
        for (;;) {
            if (!screen.waitForQueuedKey(insertMode ? CursorShape::lowerHalf : CursorShape::underline)) {
                throw RunFailure(failure::inputPastEndOfFile, "readLine");
            }
            const Key key = screen.takeQueuedKey();
            const Action action = actionOf(key);
            if (switchesInsertOff(action) || isCtrlJ(key)) insertMode = false;
            if (action == Action::enter) return finish();
            act(action, key);
        }
    }

private:
    void act(Action action, const Key& key) {
        switch (action) {
        case Action::type: typeStep(key); break;
        case Action::backspace:
            // With nothing to its left, Backspace takes the first character instead: "abc" at
            // position 0 becomes "bc".
            if (position > 0) {
                --position;
                erase(position, 1);
            } else if (!line.empty()) {
                erase(0, 1);
            }
            break;
        case Action::del:
            if (position < line.size()) erase(position, 1);
            break;
        case Action::left:
            if (position > 0) moveTo(position - 1);
            break;
        case Action::right:
            if (position < line.size()) {
                moveTo(position + 1);
            } else {
                type(std::string(1, ' '));
            }
            break;
        case Action::wordLeft: moveTo(wordBefore()); break;
        case Action::wordRight: moveTo(wordAfter()); break;
        case Action::home: moveTo(0); break;
        case Action::end: moveTo(line.size()); break;
        case Action::deleteToEnd: erase(position, line.size() - position); break;
        case Action::deleteLine:
            // The position goes back first, because the redraw inside erase puts the cursor there
            // and it must not lie beyond the shortened line.
            position = 0;
            erase(0, line.size());
            break;
        case Action::switchInsert: insertMode = !insertMode; break;
        // Tab stops count from the start of the line, not of the screen row: position 3 gets 5
        // blanks, position 8 gets 8.
        case Action::tab: type(std::string(8 - position % 8, ' ')); break;
        case Action::nothing: break;
        case Action::abandon: abandon(); break;
        case Action::bell: screen.beep(); break;
        case Action::enter: break;
        }
    }

    // The key and the typed characters queued behind it, up to one step.
    void typeStep(const Key& first) {
        // A queued key that is not typed text ends the step and stays queued, so run handles it in
        // its turn.
        std::string characters = first;
        while (characters.size() < typingStep && screen.hasQueuedKey() &&
               actionOf(screen.nextQueuedKey()) == Action::type) {
            characters += screen.takeQueuedKey();
        }
        type(characters);
    }

    void type(const std::string& characters) {
        // Four characters at position 8 of a line of 10 make 14 when inserted, but max(10, 12) =
        // 12 when they overwrite two and append two. A step that would pass the limit is refused
        // whole, not cut to fit.
        const std::size_t newLength =
            insertMode ? line.size() + characters.size() : std::max(line.size(), position + characters.size());
        if (newLength > maximumLineLength) {
            screen.beep();
            return;
        }
        const std::size_t oldLength = line.size();
        if (insertMode) {
            line.insert(position, characters);
        } else {
            line.replace(position, std::min(characters.size(), line.size() - position), characters);
        }
        const std::size_t from = position;
        position += characters.size();
        redraw(from, oldLength);
    }

    // Leaves the position alone, so callers must have set it to a place that still exists after
    // the removal.
    void erase(std::size_t from, std::size_t count) {
        const std::size_t oldLength = line.size();
        line.erase(from, count);
        redraw(from, oldLength);
    }

    void moveTo(std::size_t newPosition) {
        position = newPosition;
        placeAt(position);
    }

    // In "ab  cd" the position 6 goes to 4, the start of "cd", and from there to 0; wordAfter goes
    // from 0 to 4 and then to 6, the line's end.
    std::size_t wordBefore() const {
        std::size_t p = position;
        while (p > 0 && !isWordCharacter(line[p - 1])) --p;
        while (p > 0 && isWordCharacter(line[p - 1])) --p;
        return p;
    }

    std::size_t wordAfter() const {
        std::size_t p = position;
        while (p < line.size() && isWordCharacter(line[p])) ++p;
        while (p < line.size() && !isWordCharacter(line[p])) ++p;
        return p;
    }

    // Screen offset of a line index from column 1 of the start row.
    int offsetOf(std::size_t index) const { return startColumn - 1 + static_cast<int>(index); }

    void placeAt(std::size_t index) {
        // With 80 columns and a start in column 12, index 70 has offset 81: one row down, column
        // 2.
        const int offset = offsetOf(index);
        screen.placeCursor(startRow + offset / screenColumns, offset % screenColumns + 1);
    }

    // Writes the line from `from` to its end, blanks where it reached before and no
    // longer does, and puts the cursor back on the cell of the position. Writing wraps
    // and scrolls like any writing; a scroll moves the line's start up.
    void redraw(std::size_t from, std::size_t oldLength) {
        const std::size_t through = std::max(line.size(), oldLength);
        // An empty range must be skipped: for an empty line, through - 1 below would wrap round to
        // a huge index.
        if (from < through) {
            // A cell in column 1 is reached from behind the row above, so that writing
            // it wraps and, on the window's bottom row, scrolls.
            const int offset = offsetOf(from);
            // Index 0 is exempt, since the line has no row above its own first cell.
            if (from > 0 && offset % screenColumns == 0) {
                screen.placeCursor(startRow + offset / screenColumns - 1, screenColumns + 1);
            } else {
                placeAt(from);
            }
            for (std::size_t i = from; i < through; ++i) {
                screen.writeCharacter(i < line.size() ? static_cast<std::uint8_t>(line[i]) : ' ');
            }
            const int lastOffset = offsetOf(through - 1);
            // The last written cell tells how far the screen scrolled. With 80 columns, a start on
            // row 25 and a last offset of 80, the cell belongs on row 26; a cursor found on row 25
            // means one scroll, and the start becomes row 24.
            startRow -= startRow + lastOffset / screenColumns - screen.cursorRow();
        }
        placeAt(position);
    }

    std::string finish() {
        redraw(line.size(), line.size());
        screen.lineEnd();
        return line;
    }

    [[noreturn]] void abandon() {
        // The cursor goes behind the last character before the exception leaves, so later output
        // does not start inside the line.
        position = line.size();
        redraw(position, position);
        throw BreakRequested{};
    }

    Console& screen;
    std::string line;
    // Runs from 0 to line.size(); the latter is the place behind the last character.
    std::size_t position = 0;
    bool insertMode = false;
    int startRow;
    int startColumn;
};

}  // namespace

std::string readLine(Console& screen, std::string_view prompt) {
    for (char c : prompt) screen.writeCharacter(static_cast<std::uint8_t>(c));
    // A prompt that fills its row leaves the cursor past the last column, where the line cannot
    // have its first cell.
    if (screen.cursorColumn() > screenColumns) screen.lineEnd();
    return LineEditor(screen).run();
}

std::string askUntilAccepted(Console& screen, int row, std::string_view prompt, const AnswerRefusal& refusalOf) {
    // From column 2, 79 blanks reach column 80 and leave column 1 as it is.
    const std::string blankRow(79, ' ');
    for (;;) {
        screen.locate(row, 2);
        std::string answer = readLine(screen, prompt);
        const std::optional<std::string> warning = refusalOf(answer);
        if (!warning) return answer;
        screen.beep();
        screen.locate(row + 1, 2);
        screen.setColors(12, 9);
        screen.printLine(*warning);
        screen.setColors(14, 9);
        screen.pause(2);
        screen.locate(row, 2);
        screen.printLine(blankRow);
        screen.locate(row + 1, 2);
        screen.printLine(blankRow);
    }
}

}  // namespace kwikup
