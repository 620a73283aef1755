#include "StopCheckingStream.h"

#include <isolib/Errors.h>

void StopCheckingStream::check(const std::atomic<bool>* stop)
{
    if (stop && stop->load())
        throw isolib::PyCdlibStopped("Extraction was stopped");
}

void StopCheckingStream::write(const void* src, size_t len)
{
    check(stop_);
    inner_.write(src, len);
}
