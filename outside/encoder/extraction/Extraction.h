#pragma once

#include "RunOutcome.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Taking the 7plus parts, error reports, correction files and info files out of a mail
// capture (`-x`): the capture is read in pieces, and each block from a ` go_` piece to its
// ` stop_` piece goes to a file of its own.
namespace kwikup::sevenplus {

// The most bytes a piece holds, its LF included.
inline constexpr std::size_t longestPiece = 80;

// Cuts text into the pieces the 7plus programs read text in: up to and including a line
// end, at most 80 bytes. Every line end (LF, CR LF or a lone CR) comes out as one LF.
class PieceReader {
public:
    template <typename OnPiece>
    void take(std::string_view bytes, OnPiece&& onPiece) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            if (afterCr && bytes[at] == '\n') {
                afterCr = false;
                ++at;
                continue;
            }
            afterCr = false;
            // The bytes up to a line end, as many as the piece has room for, go at once.
            std::size_t limit = std::min(bytes.size(), at + (longestPiece - pending.size()));
            std::size_t end = at;
            while (end < limit && bytes[end] != '\n' && bytes[end] != '\r') ++end;
            pending.append(bytes.substr(at, end - at));
            at = end;
            if (pending.size() < longestPiece) {
                if (at == bytes.size()) return;
                afterCr = bytes[at] == '\r';
                pending += '\n';
                ++at;
            }
            onPiece(std::string_view(pending));
            pending.clear();
        }
    }

    // The last piece, when the text does not end with a line end.
    template <typename OnPiece>
    void finish(OnPiece&& onPiece) {
        if (!pending.empty()) onPiece(std::string_view(pending));
        pending.clear();
    }

private:
    std::string pending;
    bool afterCr = false;
};

enum class BlockKind { part, report, correction, info };

struct BlockStart {
    BlockKind kind = BlockKind::part;
    // A plain 8.3 name in lower case: `tool.p01`, `f62.7pl`, `tool.err`, `beta.inf`.
    std::string fileName;
};

// Whether a piece begins a block (and ends one still open), or ends the open block.
bool startsBlock(std::string_view piece);
bool endsBlock(std::string_view piece);

// The file that the block begun by `piece` goes to; nothing for a block that makes no file.
std::optional<BlockStart> blockStartOf(std::string_view piece);

// The name a report, correction or info file gets when its own is taken: the first of
// `.e01`, `.e02`, ... (`.c01`, ... for a correction file, `.i01`, ... for an info file) that
// `exists` says is free; nothing when all are taken.
std::optional<std::string> numberedName(const BlockStart& start,
                                        const std::function<bool(const std::string&)>& exists);

// A name whose extension is exactly `.x`, any case: a capture to extract from.
bool isCaptureName(std::string_view baseName);

// Extracts every block of the capture `fileName` (a DOS name) into the current directory;
// with a `filter`, only the files whose names contain it; with `overwrite`, an info file
// replaces an existing file of its name. What it does goes to `out`, the messages that say
// something failed to `errors`.
int extractFromCapture(const std::string& fileName, const std::optional<std::string>& filter, bool overwrite,
                       const Printer& out, const Printer& errors);

}  // namespace kwikup::sevenplus
