// Loaded ahead of the C library (LD_PRELOAD) into a save onto a small disk: every file system then
// says it has a tebibyte free, so that the save passes its room check and meets the disk's real
// end while it writes.
#include <dlfcn.h>
#include <sys/statvfs.h>

extern "C" int statvfs(const char* path, struct statvfs* buf) noexcept
{
    using Real = int (*)(const char*, struct statvfs*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "statvfs"));
    const int status = real(path, buf);
    if (status == 0 && buf->f_frsize > 0)
        buf->f_bavail = buf->f_bfree = (1ULL << 40) / buf->f_frsize;
    return status;
}
