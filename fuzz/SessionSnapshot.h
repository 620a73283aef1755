#pragma once

#include "ISOHandler.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What one opened image shows and gives: every listed entry with, for a file, the bytes the image
// gives for it (read straight through the library) and what extraction wrote (bytes and mode).
// Two snapshots, of an image and of its saved copy, must agree entry by entry.
struct SessionEntry {
    bool is_dir = false;
    // The image's own bytes of a file: their count and FNV-1a hash; empty when they cannot be read.
    std::optional<std::uint64_t> size, hash;
    // What extraction wrote; empty when nothing was written at this path.
    std::optional<std::uint64_t> extracted_size, extracted_hash;
    std::optional<std::uint32_t> extracted_mode;
    bool permissions_recorded = false; // by the image's records, for extraction and a save to keep
};

class SessionSnapshot {
public:
    // Lists `listing`, reads each file from the image and extracts the whole image into `dir`.
    static SessionSnapshot take(ISOHandler& handler, const std::vector<IsoListingNode>& listing,
                                const std::string& dir);

    std::map<std::string, SessionEntry> entries;
    // Each entry extraction named as not written, "'<path>': <reason>".
    std::vector<std::string> extraction_failures;

    // The first difference from `saved` (the snapshot of this image's saved copy); "" when none.
    // `renamed` maps each path the save writes otherwise to the saved copy's path for it.
    std::string difference_from(const SessionSnapshot& saved, const std::map<std::string, std::string>& renamed,
                                bool compare_modes) const;
    // The first extracted file whose bytes are not the image's, or a listed file extraction neither
    // wrote nor named; "" when none.
    std::string extraction_fault() const;
};
