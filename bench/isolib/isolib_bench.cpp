// isolib_bench open IMAGE        : opens an image and lists every name space it has
// isolib_bench write SRC OUT     : builds a level 4 image with Rock Ridge and Joliet from a local tree
#include <isolib/PyCdlib.h>
#include <isolib/Utils.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

using namespace isolib;
namespace fs = std::filesystem;

namespace {

size_t walk(PyCdlib& iso, PathKind kind, const std::string& dir)
{
    size_t n = 0;
    for (const Record& r : iso.list_children(PathArg{kind, dir})) {
        if (r.is_dot() || r.is_dotdot())
            continue;
        ++n;
        if (!r.is_dir())
            continue;
        std::string name = r.file_identifier();
        if (kind == PathKind::joliet_path)
            name = utils::utf16be_to_utf8(name);
        else if (kind == PathKind::rr_path && r.rock_ridge())
            name = r.rock_ridge()->name();
        n += walk(iso, kind, (dir == "/" ? "" : dir) + "/" + name);
    }
    return n;
}

std::string upper_name(const std::string& s, size_t i)
{
    std::string out;
    for (char c : s)
        out += (std::isalnum(static_cast<unsigned char>(c)) ? char(std::toupper(static_cast<unsigned char>(c))) : '_');
    if (out.size() > 24)
        out.resize(24);
    return out + "_" + std::to_string(i);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    const auto t0 = std::chrono::steady_clock::now();
    if (mode == "open") {
        PyCdlib iso;
        iso.open(argv[2]);
        size_t n = walk(iso, iso.has_rock_ridge() ? PathKind::rr_path : PathKind::iso_path, "/");
        if (iso.has_joliet())
            n += walk(iso, PathKind::joliet_path, "/");
        std::printf("entries %zu\n", n);
    } else if (mode == "write" && argc >= 4) {
        PyCdlib iso;
        iso.new_(4, "1.09", 3);
        std::function<void(const fs::path&, const std::string&, const std::string&)> add =
            [&](const fs::path& local, const std::string& ip, const std::string& jp) {
                size_t i = 0;
                for (const auto& e : fs::directory_iterator(local)) {
                    const std::string name = e.path().filename().string();
                    const std::string ic = ip + "/" + upper_name(name, i++), jc = jp + "/" + name.substr(0, 64);
                    if (e.is_directory()) {
                        iso.add_directory(ic, jc, name);
                        add(e.path(), ic, jc);
                    } else {
                        iso.add_file(e.path(), ic, jc, name);
                    }
                }
            };
        add(argv[2], "", "");
        iso.write(argv[3]);
    } else {
        return 2;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("seconds %.3f\n", s);
    return 0;
}
