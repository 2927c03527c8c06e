// Terminal bytes, cut into pieces at random with time-outs between some of them: every key
// that comes out is a PC key, and nothing stays pending after the time-outs.
#include "platform/KeyDecoder.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

kwikup::KeyDecoder decoderWithTerminfoKeys(bool utf8) {
    kwikup::KeyDecoder decoder(utf8);
    decoder.addSequences({{"\x1b[99~", std::string{'\0', 60}}, {"\x1bOz", "z"}});
    return decoder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // Building the sequence table is the slow part; a time-out at the end of each input
    // leaves a decoder as new.
    static kwikup::KeyDecoder decoders[2] = {decoderWithTerminfoKeys(false), decoderWithTerminfoKeys(true)};
    kwikup::KeyDecoder& decoder = decoders[data[0] & 1];
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> keys;
    std::size_t piece = 1;
    while (!bytes.empty()) {
        // The byte before each piece says how long it is and whether a time-out follows.
        const auto control = static_cast<unsigned char>(bytes.front());
        bytes.remove_prefix(1);
        piece = std::min<std::size_t>(bytes.size(), control & 15);
        decoder.feed(bytes.substr(0, piece), keys);
        bytes.remove_prefix(piece);
        if (control & 16) {
            decoder.timeOut(keys);
            if (decoder.hasPending()) std::abort();
        }
    }
    decoder.timeOut(keys);
    if (decoder.hasPending()) std::abort();
    // An answer that never ended is keys again after its own time-out.
    decoder.answerTimeOut(keys);
    decoder.timeOut(keys);
    if (decoder.hasPending() || decoder.hasAnswerPending()) std::abort();
    for (const std::string& key : keys) {
        if (key.size() == 1) continue;
        if (key.size() != 2 || key[0] != '\0') std::abort();
    }
    return 0;
}
