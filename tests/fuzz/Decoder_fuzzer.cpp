// Damaged and random 7plus input, cut into lines as a file is: the decoder never places a
// piece outside the file its header describes, and the name a complete file is written
// under, after the received-name rules, is one it may write.
#include "decoding/Decoder.h"
#include "platform/LetterCase.h"
#include "station/ReceivedNames.h"

#include <cstdint>
#include <cstdlib>

namespace sp = kwikup::sevenplus;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sp::Decoder decoder;
    sp::LineSplitter splitter;
    const auto takeLine = [&](std::string_view line) {
        const auto piece = decoder.takeLine(line);
        if (!piece) return;
        const sp::DecodingResult sofar = decoder.result();
        if (piece->length > piece->bytes.size() || piece->offset + piece->length > sofar.size) std::abort();
    };
    splitter.take(std::string_view(reinterpret_cast<const char*>(data), size), takeLine);
    splitter.finish(takeLine);
    if (!decoder.result().complete) return 0;
    const sp::DamageRecord record = decoder.damageRecord();
    const sp::ReceivedName received = sp::receivedNameOf(record.outputName(), kwikup::lowerCased(record.headerName));
    if (!received.refused() &&
        (!sp::isPlainFileName(received.name) || sp::faultOfName(received.name) != sp::NameFault::none))
        std::abort();
    return 0;
}
