// setStateInformation on arbitrary bytes, as a host passes whatever a project file holds, and the
// reading of a whole pass's phrases from them.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = fuzzSupport::processor();
    processor.setStateInformation (data, (int) size);
    fuzzSupport::processOneBlock (processor);
    fuzzSupport::checkSavedState (processor);
    fuzzSupport::checkPhrasesReading (data, (int) size);
    return 0;
}
