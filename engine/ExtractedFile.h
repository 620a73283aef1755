#pragma once

#include <optional>
#include <string>

#include "LocalFileOutput.h"

class LocalFolder;
struct ExtractedMetadata;

// One file being extracted into an open folder. Where nothing holds its name it is written there
// at once; where a file of the user's does, into a part file beside it that takes its place only
// when whole. Until commit(), a failure or a stop removes what was written: no cut-off file is
// left, and no file of the user's is lost.
//
// Failures throw std::runtime_error in plain words naming the file's local path.
class ExtractedFile {
public:
    ExtractedFile(LocalFolder& folder, const std::string& name);
    ~ExtractedFile();
    ExtractedFile(const ExtractedFile&) = delete;
    ExtractedFile& operator=(const ExtractedFile&) = delete;

    LocalFileOutput& output() { return *out_; }
    // Sets the mode and time, closes the file and, for a replacement, puts it in place.
    void commit(const ExtractedMetadata& metadata);
    // The plain words for a failed write of the output.
    [[noreturn]] void fail(const LocalFileOutput::Failure& failure) const;

private:
    [[noreturn]] void fail(int error) const;
    void open_part();

    LocalFolder& folder_;
    const std::string& name_;
    std::string part_; // the part file's name, where a file is replaced
    std::optional<LocalFileOutput> out_;
    bool committed_ = false;
};
