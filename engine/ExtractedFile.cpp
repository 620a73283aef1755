#include "ExtractedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "ExtractedMetadata.h"
#include "LocalFolder.h"
#include "LocalWriteFailure.h"

ExtractedFile::ExtractedFile(LocalFolder& folder, const std::string& name) : folder_(folder), name_(name)
{
    LocalFolder::check_component(name);
    try {
        out_.emplace(folder.fd(), name);
        return;
    } catch (const LocalFileOutput::Failure& e) {
        if (e.code().value() != EEXIST)
            fail(e);
    }
    struct stat st {};
    if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode))
            fail(EISDIR);
        if (S_ISLNK(st.st_mode))
            throw std::runtime_error("Refusing to write through a symbolic link: " + folder.path_of(name));
    }
    open_part();
}

// A short name that no entry of the image and no earlier part file holds: short, so that a
// target name of the longest length still has one.
void ExtractedFile::open_part()
{
    static std::atomic<unsigned long> counter{0};
    static const std::string base = ".tv" + std::to_string(::getpid()) + "-";
    for (;;) {
        part_ = base + std::to_string(counter++) + ".part";
        try {
            out_.emplace(folder_.fd(), part_);
            return;
        } catch (const LocalFileOutput::Failure& e) {
            if (e.code().value() != EEXIST) {
                part_.clear();
                fail(e);
            }
        }
    }
}

ExtractedFile::~ExtractedFile()
{
    if (committed_ || !out_)
        return;
    out_.reset();
    try {
        ::unlinkat(folder_.fd(), part_.empty() ? name_.c_str() : part_.c_str(), 0);
    } catch (const std::exception&) {
        // The folder is gone itself.
    }
}

void ExtractedFile::commit(const ExtractedMetadata& metadata)
{
    if (!metadata.apply_to(out_->fileno()))
        fail(errno);
    try {
        out_->close();
    } catch (const LocalFileOutput::Failure& e) {
        fail(e);
    }
    if (!part_.empty() && ::renameat(folder_.fd(), part_.c_str(), folder_.fd(), name_.c_str()) != 0)
        fail(errno);
    committed_ = true;
}

void ExtractedFile::fail(const LocalFileOutput::Failure& failure) const
{
    fail(failure.code().value());
}

void ExtractedFile::fail(int error) const
{
    local_write_failure::raise(std::error_code(error, std::generic_category()), folder_.path_of(name_));
}
