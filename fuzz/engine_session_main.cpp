#include "EngineSessionFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_engine_session(data, size);
    return 0;
}
