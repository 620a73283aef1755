#include "IsoTool.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include <isolib/PyCdlib.h>

#include "ISOHandler.h"
#include "shell/Predefined.h"

namespace fs = std::filesystem;

namespace {

const char* const usage =
    "usage: isotool build [--joliet] [--rock-ridge] [--udf] [--volume-id TEXT] [--publisher-id TEXT] SRC_DIR OUT.iso"
    " | list IMAGE | extract IMAGE DEST | info IMAGE";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Multi-line engine messages become one line: blank lines dropped, lines joined by " ".
std::string one_line(const std::string& text)
{
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            out += (out.empty() ? "" : " ") + line;
        start = end + 1;
    }
    return out;
}

std::string value_text(const IsoValue& v)
{
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? "true" : "false";
    return std::to_string(std::get<std::int64_t>(v));
}

// Folders before their contents; siblings by name so that builds are repeatable.
void walk(const fs::path& dir, const std::string& image_dir,
          const std::function<void(const fs::path&, const std::string&, bool)>& visit)
{
    std::vector<fs::directory_entry> entries;
    for (const auto& e : fs::directory_iterator(dir))
        entries.push_back(e);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& e : entries) {
        const std::string image_path = image_dir + "/" + e.path().filename().string();
        const auto st = e.symlink_status();
        if (fs::is_directory(st)) {
            visit(e.path(), image_path, true);
            walk(e.path(), image_path, visit);
        } else if (fs::is_regular_file(st)) {
            visit(e.path(), image_path, false);
        } else {
            std::fprintf(stderr, "isotool: skipping %s (not a regular file or folder)\n", e.path().c_str());
        }
    }
}

void print_listing(std::FILE* out, const std::vector<IsoListingNode>& nodes)
{
    for (const auto& n : nodes) {
        // Plain writes: a formatted print per entry costs more than the listing itself.
        std::fputs(n.is_dir ? "D " : "F ", out);
        std::fwrite(n.path.data(), 1, n.path.size(), out);
        std::fputc('\n', out);
        if (n.is_dir)
            print_listing(out, n.children);
    }
}

} // namespace

int IsoTool::run(const std::vector<std::string>& args)
{
    try {
        if (args.empty())
            throw UsageError(usage);
        const std::string& command = args[0];
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        if (command == "build")
            return build(rest);
        if (command == "list")
            return list(rest);
        if (command == "extract")
            return extract(rest);
        if (command == "info")
            return info(rest);
        throw UsageError("unknown command '" + command + "'; " + usage);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "isotool: %s\n", one_line(e.what()).c_str());
    } catch (...) {
        std::fprintf(stderr, "isotool: unknown failure\n");
    }
    return 1;
}

int IsoTool::build(const std::vector<std::string>& args)
{
    bool joliet = false, rock_ridge = false, udf = false;
    std::string volume_id, publisher_id;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--joliet") {
            joliet = true;
        } else if (a == "--rock-ridge") {
            rock_ridge = true;
        } else if (a == "--udf") {
            udf = true;
        } else if (a == "--volume-id" || a == "--publisher-id") {
            if (i + 1 >= args.size())
                throw UsageError(a + " needs a value");
            (a == "--volume-id" ? volume_id : publisher_id) = args[++i];
        } else if (a.rfind("--", 0) == 0) {
            throw UsageError("unknown option '" + a + "'");
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2)
        throw UsageError(usage);
    const fs::path src = positional[0];
    const fs::path out = positional[1];
    if (!fs::is_directory(src))
        throw std::runtime_error("source folder not found: " + src.string());

    // The steps of the save operation, in its order.
    ISOHandler handler;
    handler.iso->new_(ISO_LEVEL, rock_ridge ? isolib::OptStr("1.09") : std::nullopt,
                      joliet ? std::optional<int>(3) : std::nullopt, udf ? isolib::OptStr("2.60") : std::nullopt);
    handler.set_iso_info(IsoInfoUpdate{{"volume_identifier", volume_id},
                                       {"publisher_identifier", publisher_id},
                                       {"has_joliet", joliet},
                                       {"has_udf", udf},
                                       {"has_rock_ridge", rock_ridge}});
    std::vector<ISOType> formats{ISOType::ISO9660};
    if (joliet)
        formats.push_back(ISOType::JOLIET);
    if (rock_ridge)
        formats.push_back(ISOType::ROCK_RIDGE);
    if (udf)
        formats.push_back(ISOType::UDF);
    handler.set_iso_formats(formats);
    handler._apply_iso_info();
    walk(src, "", [&](const fs::path& local, const std::string& image_path, bool is_dir) {
        if (is_dir)
            handler.add_directory(local.string(), image_path);
        else
            handler.add_file(local.string(), image_path);
    });
    handler.iso->write(out);
    handler.iso->close();
    return 0;
}

IsoTool::IsoTool(std::FILE* out) : out_(out) {}

IsoTool::~IsoTool() = default;

int IsoTool::list(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        throw UsageError(usage);
    listed_ = std::make_unique<ISOHandler>();
    const auto [listing, files, folders] = listed_->open_iso(args[0]);
    print_listing(out_, listing);
    std::fprintf(out_, "files %zu folders %zu\n", files, folders);
    return 0;
}

int IsoTool::extract(const std::vector<std::string>& args)
{
    if (args.size() != 2)
        throw UsageError(usage);
    ISOHandler handler;
    handler.open_iso(args[0]);
    handler.extract_files("/", args[1]);
    return 0;
}

int IsoTool::info(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        throw UsageError(usage);
    ISOHandler handler;
    handler.open_iso(args[0]);
    for (const auto& [key, value] : handler.get_iso_info().items())
        std::fprintf(out_, "%s: %s\n", key.c_str(), value_text(value).c_str());
    return 0;
}
