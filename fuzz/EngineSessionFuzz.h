#pragma once

#include <cstddef>
#include <cstdint>

// Runs `size` bytes through the engine as a user's session does: open (the listing), extract every
// file, save the opened image unchanged, open the saved image. Failures the engine reports are
// expected; a crash, a hang, a sanitizer report, a completed save that cannot be opened again or
// that lost entries are faults (the last two abort with a message).
void fuzz_engine_session(const uint8_t* data, size_t size);
