// Random key scripts into the line editor: the line never passes 255 characters, the
// cursor stays on the screen, and the rows outside the text window are never written.
#include "console/Console.h"
#include "console/LineInput.h"
#include "ground/RunFailure.h"
#include "support/FakeConsoleDevice.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kwikup::testing::FakeConsole console;
    kwikup::Console& screen = console.screen;
    screen.setColors(4, 7);
    screen.printLine("title");
    screen.setColors(14, 9);
    screen.setTextWindow(2, 24);
    const kwikup::Cell titleCell = screen.cell(1, 1);
    // Each byte is a key; 0 makes the next byte a scan code.
    std::vector<kwikup::Key> keys;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && i + 1 < size) {
            keys.push_back(std::string{'\0', static_cast<char>(data[++i])});
        } else {
            keys.emplace_back(1, static_cast<char>(data[i]));
        }
    }
    console.device.type(keys);
    console.device.terminalKeyboard = size % 2 == 0;
    console.device.endAfterScript = true;
    screen.locate(size % 23 + 2, size % 80 + 1);
    for (int lines = 0; lines < 8; ++lines) {
        try {
            const std::string line = kwikup::readLine(screen, "prompt: ");
            if (line.size() > kwikup::maximumLineLength) std::abort();
        } catch (const kwikup::BreakRequested&) {
        } catch (const kwikup::RunFailure&) {
            break;
        } catch (const kwikup::KeyboardEnded&) {
            break;
        }
        if (screen.cursorRow() < 1 || screen.cursorRow() > kwikup::screenRows || screen.cursorColumn() < 1 ||
            screen.cursorColumn() > kwikup::screenColumns + 1) {
            std::abort();
        }
        if (!(screen.cell(1, 1) == titleCell)) std::abort();
    }
    return 0;
}
