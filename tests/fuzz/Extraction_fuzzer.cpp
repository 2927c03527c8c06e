// A mail capture of any bytes, cut into pieces and read for blocks: every piece is a piece
// (at most 80 bytes, an LF only at its end, no CR), together they are the text, and every
// block's file has an 8.3 name of the current directory, which the received-name rules
// write as it stands, under a harmless name, or not at all.
#include "decoding/Decoder.h"
#include "extraction/Extraction.h"
#include "station/ReceivedNames.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string withLfLineEnds(std::string_view text) {
    std::string converted;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r') {
            converted += '\n';
            if (at + 1 < text.size() && text[at + 1] == '\n') ++at;
        } else {
            converted += text[at];
        }
    }
    return converted;
}

// An 8.3 name, except that a damaged part number may give a part's extension a fourth place;
// the stem may be empty, as a dot file's is.
bool isPlainDosName(const std::string& name) {
    if (name.empty() || name.size() > 13) return false;
    if (!kwikup::sevenplus::isPlainFileName(name)) return false;
    std::size_t dot = name.find('.');
    if (dot != std::string::npos && (dot > 8 || name.size() - dot > 5 || name.find('.', dot + 1) != std::string::npos))
        return false;
    for (char c : name) {
        if (c <= ' ' || c > '~' || (c >= 'A' && c <= 'Z')) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string joined;
    kwikup::sevenplus::PieceReader reader;
    const auto takePiece = [&](std::string_view piece) {
        if (piece.empty() || piece.size() > kwikup::sevenplus::longestPiece) std::abort();
        if (piece.find('\r') != std::string_view::npos) std::abort();
        std::size_t lf = piece.find('\n');
        if (lf != std::string_view::npos && lf + 1 != piece.size()) std::abort();
        joined += piece;
        if (!kwikup::sevenplus::startsBlock(piece)) return;
        auto start = kwikup::sevenplus::blockStartOf(piece);
        if (!start) return;
        if (!isPlainDosName(start->fileName)) std::abort();
        const kwikup::sevenplus::ReceivedName received = kwikup::sevenplus::receivedNameOf(start->fileName);
        if (!received.refused() && (!kwikup::sevenplus::isPlainFileName(received.name) ||
                                    kwikup::sevenplus::faultOfName(received.name) != kwikup::sevenplus::NameFault::none))
            std::abort();
    };
    // Two takes, so that a CR LF may come split.
    reader.take(text.substr(0, size / 2), takePiece);
    reader.take(text.substr(size / 2), takePiece);
    reader.finish(takePiece);
    if (joined != withLfLineEnds(text)) std::abort();
    return 0;
}
