// A saved state's XML text, mutated: the input is the text that the framework's binary wrapping
// carries, so mutations land in the "PARAM", "CAPTURE" and "PHRASES" elements rather than in the
// wrapping.
#include "FuzzSupport.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The wrapping copyXmlToBinary writes: a magic number, the text's size, the text and a 0.
    std::vector<uint8_t> state (8 + size + 1, 0);
    const uint32_t magic = 0x21324356, length = (uint32_t) size;
    std::memcpy (state.data(), &magic, 4);
    std::memcpy (state.data() + 4, &length, 4);
    if (size > 0)
        std::memcpy (state.data() + 8, data, size);

    auto& processor = fuzzSupport::processor();
    processor.setStateInformation (state.data(), (int) state.size());
    fuzzSupport::processOneBlock (processor);
    fuzzSupport::checkSavedState (processor);
    fuzzSupport::checkPhrasesReading (state.data(), (int) state.size());
    return 0;
}
