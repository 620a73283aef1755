#pragma once

#include <cstddef>
#include <cstdint>

// Runs `size` bytes through the engine as a user's session does: open (the listing), extract every
// file, save the opened image unchanged, open the saved image and extract it. An image that does
// not open is expected. Faults (each aborts with a message, besides crashes, hangs and sanitizer
// reports): an extracted file whose bytes are not those the image gives; a listed file extraction
// neither writes nor names; an extraction or save that fails where the open's warnings named
// nothing of it; a saved copy that does not open, or whose entries differ from the image's in
// name, kind, size, bytes or extracted mode.
void fuzz_engine_session(const uint8_t* data, size_t size);
