// Damaged and random 7plus input, cut into lines as a file is: the decoder never places a
// piece outside the file its header describes, and never names a file it must not write.
#include "Decoder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kwikup::sevenplus::Decoder decoder;
    kwikup::sevenplus::LineSplitter splitter;
    const auto takeLine = [&](std::string_view line) {
        const auto piece = decoder.takeLine(line);
        if (!piece) return;
        const kwikup::sevenplus::DecodingResult sofar = decoder.result();
        if (piece->length > piece->bytes.size() || piece->offset + piece->length > sofar.size) std::abort();
    };
    splitter.take(std::string_view(reinterpret_cast<const char*>(data), size), takeLine);
    splitter.finish(takeLine);
    const kwikup::sevenplus::DecodingResult result = decoder.result();
    if (result.complete && !kwikup::sevenplus::isPlainFileName(result.fileName)) std::abort();
    return 0;
}
