/* Prints every entry of a UDF image as libudfread sees it:
 * "D /path" for a folder, "F /path SIZE HASH" for a file (FNV-1a 64 of its bytes). */
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <udfread/udfread.h>

static int dump_dir(udfread* udf, const char* path)
{
    UDFDIR* dir = udfread_opendir(udf, path);
    if (!dir) {
        fprintf(stderr, "cannot open folder %s\n", path);
        return 1;
    }
    struct udfread_dirent entry;
    int failed = 0;
    while (udfread_readdir(dir, &entry)) {
        if (!strcmp(entry.d_name, ".") || !strcmp(entry.d_name, ".."))
            continue;
        size_t len = strlen(path) + strlen(entry.d_name) + 2;
        char* child = static_cast<char*>(std::malloc(len));
        snprintf(child, len, "%s%s%s", path, strcmp(path, "/") ? "/" : "", entry.d_name);
        if (entry.d_type == UDF_DT_DIR) {
            printf("D %s\n", child);
            failed |= dump_dir(udf, child);
        } else {
            UDFFILE* f = udfread_file_open(udf, child);
            if (!f) {
                fprintf(stderr, "cannot open file %s\n", child);
                failed = 1;
            } else {
                uint64_t hash = 1469598103934665603ULL;
                static unsigned char buf[1 << 16];
                ssize_t n;
                int64_t total = 0;
                while ((n = udfread_file_read(f, buf, sizeof buf)) > 0) {
                    for (ssize_t i = 0; i < n; ++i)
                        hash = (hash ^ buf[i]) * 1099511628211ULL;
                    total += n;
                }
                if (total != udfread_file_size(f))
                    failed = 1;
                printf("F %s %" PRId64 " %016" PRIx64 "\n", child, udfread_file_size(f), hash);
                udfread_file_close(f);
            }
        }
        std::free(child);
    }
    udfread_closedir(dir);
    return failed;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: udfread_dump IMAGE\n");
        return 2;
    }
    udfread* udf = udfread_init();
    if (!udf || udfread_open(udf, argv[1]) < 0) {
        fprintf(stderr, "cannot open %s as UDF\n", argv[1]);
        return 1;
    }
    printf("V %s\n", udfread_get_volume_id(udf) ? udfread_get_volume_id(udf) : "");
    const int failed = dump_dir(udf, "/");
    udfread_close(udf);
    return failed;
}
