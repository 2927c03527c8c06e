/*
 * Lets a test compare what a terminal would show with the frame that was meant to be painted.
 * Bytes given to feed go through libvterm, which keeps the cells and the cursor position, while a
 * callback notes the cursor's visibility and shape in the model. expectShows then translates each
 * frame cell from PC attributes and code page 437 to terminal colours and Unicode, and reports the
 * cells that differ.
 */
#pragma once

#include "platform/Cp437.h"
#include "platform/terminal/ScreenFrame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <vterm.h>

namespace kwikup::testing {

// A terminal (libvterm) that the painter's bytes are fed to: what it shows, where its cursor
// stands and how it looks, whatever operations the bytes use to get there.
class TerminalModel {
public:
    TerminalModel(int rows, int columns) : rows(rows), columns(columns), vt(vterm_new(rows, columns)) {
        // Without this, the bytes of a UTF-8 character would be read as separate characters.
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        // A lambda without captures can serve as a C callback, so the model comes in through the
        // user pointer.
        callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
            auto* model = static_cast<TerminalModel*>(user);
            if (prop == VTERM_PROP_CURSORVISIBLE) model->cursorVisible = value->boolean != 0;
            if (prop == VTERM_PROP_CURSORSHAPE) model->cursorShape = value->number;
            return 1;
        };
        // libvterm keeps both pointers and copies neither target, so the callbacks are a member
        // and the model must not be copied.
        vterm_screen_set_callbacks(screen, &callbacks, this);
        // Comes after the callbacks are set, so that the cursor properties the reset reports reach
        // the model.
        vterm_screen_reset(screen, 1);
    }
    ~TerminalModel() { vterm_free(vt); }
    TerminalModel(const TerminalModel&) = delete;
    TerminalModel& operator=(const TerminalModel&) = delete;

    void feed(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }

    // Row and column count from 0 and must lie within the model's size, or the cell is not filled
    // in.
    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell c;
        vterm_screen_get_cell(screen, VTermPos{row, column}, &c);
        return c;
    }

    // Row and column from 0.
    VTermPos cursor() const {
        VTermPos position{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &position);
        return position;
    }

    const int rows;
    const int columns;
    bool cursorVisible = true;
    int cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;

private:
    VTerm* vt;
    VTermScreen* screen;
    VTermScreenCallbacks callbacks{};
};

// A colour given as RGB has no index and yields -1, which matches no PC colour.
inline int indexOf(const VTermColor& color) { return VTERM_COLOR_IS_INDEXED(&color) ? color.indexed.idx : -1; }

// Compares the model's top-left cells with the frame: characters, backgrounds, and the
// foregrounds of everything that is not blank (bright by colour or by bold).
inline void expectShows(const TerminalModel& model, const ScreenFrame& frame, const std::string& what) {
    // PC colours have blue in bit 0 and red in bit 2, ANSI colours the other way round, so 1
    // becomes 4 and 6 becomes 3. Attribute 1E is thus wanted as 11 on 4.
    constexpr int ansiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    int faults = 0;
    // Stops at five faults, so that a shifted screen does not report each of its cells.
    for (int r = 0; r < screenRows && faults < 5; ++r) {
        for (int c = 0; c < screenColumns && faults < 5; ++c) {
            const Cell& want = frame[cellIndex(r, c)];
            const VTermScreenCell got = model.cell(r, c);
            // A cell that was never written holds 0 and looks like a space.
            const std::uint32_t character = got.chars[0] == 0 ? ' ' : got.chars[0];
            const int background = ansiOfPc[(want.attribute >> 4) & 7];
            int foreground = indexOf(got.fg);
            // Bold with colour 3 counts as 11, the same as bright colour 11 set directly.
            if (got.attrs.bold && foreground >= 0 && foreground < 8) foreground += 8;
            const int wantForeground = ansiOfPc[want.attribute & 7] + ((want.attribute & 8) ? 8 : 0);
            // On a blank neither foreground nor blinking can be seen, so just its character and
            // background must agree. Bit 80 is blinking, not a bright background, which is why the
            // background above takes three bits.
            const bool same = character == static_cast<std::uint32_t>(cp437Glyph(want.character)) && indexOf(got.bg) == background &&
                              (want.character == ' ' || foreground == wantForeground) &&
                              (want.character == ' ' || (got.attrs.blink != 0) == ((want.attribute & 0x80) != 0));
            if (!same) {
                ++faults;
                ADD_FAILURE() << what << ": cell " << r + 1 << "," << c + 1 << " shows " << character << " in "
                              << foreground << " on " << indexOf(got.bg) << ", wanted " << int(want.character)
                              << " in " << wantForeground << " on " << background;
            }
        }
    }
}

}  // namespace kwikup::testing
