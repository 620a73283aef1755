#include "IsoReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_iso_reader(data, size);
    return 0;
}
