#pragma once

#include "format/Sevenplus.h"

#include <string>
#include <string_view>

namespace kwikup::sevenplus {

// Cuts bytes into lines at LF, CR LF or CR. Lines longer than any 7plus line are cut short,
// so that a file without line ends takes no more memory than a line.
class LineSplitter {
public:
    template <typename OnLine>
    void take(std::string_view bytes, OnLine&& onLine) {
        std::size_t at = 0;
        if (afterCr && !bytes.empty() && bytes[0] == '\n') at = 1;
        afterCr = false;
        while (at < bytes.size()) {
            std::size_t end = at;
            while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
            if (end == bytes.size()) {
                keep(bytes.substr(at));
                return;
            }
            if (pending.empty()) {
                std::string_view line = bytes.substr(at, end - at);
                onLine(line.substr(0, longestKept));
            } else {
                keep(bytes.substr(at, end - at));
                onLine(std::string_view(pending));
                pending.clear();
            }
            if (bytes[end] == '\r') {
                if (end + 1 == bytes.size()) afterCr = true;
                else if (bytes[end + 1] == '\n') ++end;
            }
            at = end + 1;
        }
    }

    // The last line, when the input does not end with a line end.
    template <typename OnLine>
    void finish(OnLine&& onLine) {
        if (!pending.empty()) onLine(std::string_view(pending));
        pending.clear();
    }

private:
    void keep(std::string_view bytes) {
        if (pending.size() < longestKept) pending.append(bytes.substr(0, longestKept - pending.size()));
    }

    static constexpr std::size_t longestKept = 2 * lineLength;
    std::string pending;
    bool afterCr = false;
};

}  // namespace kwikup::sevenplus
