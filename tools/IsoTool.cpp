#include "IsoTool.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include <isolib/PyCdlib.h>

#include "ExtractionIncomplete.h"
#include "ISOHandler.h"
#include "SaveWorker.h"
#include "UnchangedSave.h"
#include "shell/Predefined.h"

#include <QObject>

namespace fs = std::filesystem;

namespace {

const char* const usage =
    "usage: isotool build [--joliet] [--rock-ridge] [--udf] [--volume-id TEXT] [--publisher-id TEXT] SRC_DIR OUT.iso"
    " | list [NAMES] IMAGE | extract [NAMES] IMAGE DEST | copy IMAGE OUT.iso | info IMAGE"
    " (NAMES: --iso9660 | --joliet | --rock-ridge | --udf)";

// Caught by the same handler in run() as other standard exceptions, so a usage error also ends in
// status 1.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Multi-line engine messages become one line: blank lines dropped, lines joined by " ".
std::string one_line(const std::string& text)
{
    // For "a\r\n\nb" the passes see "a\r", "" and "b": the carriage return is cut, the blank line
    // dropped, and the result is "a b".
    std::string out;
    std::size_t start = 0;
    // The limit includes text.size() so that a last line without a newline is handled; start then
    // becomes size + 1 and the loop ends, also for an empty text.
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
    // Only an integer may be left here: std::get throws std::bad_variant_access for another type.
    return std::to_string(std::get<std::int64_t>(v));
}

// Folders before their contents; siblings by name so that builds are repeatable. `dir` and
// `image_dir` grow by one name per level and shrink back: a deep tree holds one path, not one
// per level.
void walk(std::string& dir, std::string& image_dir,
          const std::function<void(const fs::path&, const std::string&, bool)>& visit)
{
    struct Child {
        std::string name;
        bool link, folder, file;
    };
    // The folder is read to its end before anything is visited. That allows the sort, and it
    // closes the directory before the recursion, so a deep tree does not keep one open handle per
    // level.
    std::vector<Child> children;
    for (const auto& e : fs::directory_iterator(fs::path(dir))) {
        // The kinds the folder listing gave, where it gave them: no look at each file of a large tree.
        const bool link = e.is_symlink();
        // is_directory() and is_regular_file() follow links. With !link, a linked folder counts as
        // neither kind and is skipped below, so a link back to a parent cannot make the walk
        // endless.
        children.push_back(
            {e.path().filename().string(), link, !link && e.is_directory(), !link && e.is_regular_file()});
    }
    std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) { return a.name < b.name; });
    // Both lengths are taken before the first append and restored after each child. With dir
    // "/src" and image_dir "", child "a" gives "/src/a" and "/a", then the strings return to
    // lengths 4 and 0.
    const std::size_t dir_size = dir.size(), image_size = image_dir.size();
    for (const Child& c : children) {
        dir.append(dir.empty() || dir.back() != '/' ? "/" : "").append(c.name);
        image_dir.append("/").append(c.name);
        if (c.folder) {
            // The folder is reported before its contents are walked, so build adds a parent to the
            // image ahead of its children.
            visit(fs::path(dir), image_dir, true);
            walk(dir, image_dir, visit);
        } else if (c.file) {
            visit(fs::path(dir), image_dir, false);
        } else {
            // Skipping is reported but does not fail the build.
            std::fprintf(stderr, "isotool: skipping %s (not a regular file or folder)\n", dir.c_str());
        }
        dir.resize(dir_size);
        image_dir.resize(image_size);
    }
}

// Depth first: a folder's own line comes before those of its children, and the recursion goes as
// deep as the tree.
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

// Ties a command-line flag to the engine's name space and to the name used in the error when an
// image lacks it. The table is static, so pointers into it stay valid for as long as the tool
// runs.
struct NameSpaceOption {
    const char* flag;
    entry_names::Space space;
    const char* shown;
};
constexpr NameSpaceOption name_space_options[] = {{"--iso9660", entry_names::Space::iso, "ISO 9660"},
                                                  {"--joliet", entry_names::Space::joliet, "Joliet"},
                                                  {"--rock-ridge", entry_names::Space::rr, "Rock Ridge"},
                                                  {"--udf", entry_names::Space::udf, "UDF"}};

// The arguments without a leading name-space option, and that option.
std::pair<std::vector<std::string>, const NameSpaceOption*> take_name_space(const std::vector<std::string>& args)
{
    // The option is recognised at any position: {"IMAGE", "--udf"} gives rest {"IMAGE"} and the
    // UDF entry. Without an option the pointer is null. A second one is refused, even when it
    // repeats the first.
    std::vector<std::string> rest;
    const NameSpaceOption* chosen = nullptr;
    for (const auto& a : args) {
        const auto* it = std::find_if(std::begin(name_space_options), std::end(name_space_options),
                                      [&](const NameSpaceOption& o) { return a == o.flag; });
        if (it == std::end(name_space_options)) {
            // rfind with position 0 can match only at the start, so this is a prefix test. A name
            // with a single dash passes as an ordinary argument.
            if (a.rfind("--", 0) == 0)
                throw UsageError("unknown option '" + a + "'");
            rest.push_back(a);
        } else if (chosen) {
            throw UsageError("give one name space at most");
        } else {
            chosen = it;
        }
    }
    return {rest, chosen};
}

// Opens `image` in `handler`, in the chosen name space when one is given.
std::vector<IsoListingNode> open_in(ISOHandler& handler, const std::string& image, const NameSpaceOption* names,
                                    std::size_t* files = nullptr, std::size_t* folders = nullptr)
{
    // Set before open_iso(), which returns the listing. A null `names` leaves the choice of name
    // space to the handler.
    if (names)
        handler.forced_space = names->space;
    auto [listing, f, d] = handler.open_iso(image);
    // Only an opened image can be asked which name spaces it has, hence the check after the open.
    if (names && !entry_names::image_has(*handler.iso, names->space))
        throw std::runtime_error(std::string("the image has no ") + names->shown + " names");
    if (files)
        *files = f;
    if (folders)
        *folders = d;
    // A structured binding is not moved implicitly on return: without std::move the whole tree
    // would be copied.
    return std::move(listing);
}

void print_warnings(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        std::fprintf(stderr, "isotool: warning: %s\n", one_line(line).c_str());
}

// What a save could not keep, as copy says it, and what the open found beyond that (an image cut
// short, a UDF tree passed by). `read` says whether the name spaces not shown are read for it;
// `saved`, the tree a save writes, adds the names it writes otherwise.
void print_warnings(const ISOHandler& handler, ISOHandler::NameSpaces read, const SaveTreeNode* saved = nullptr)
{
    std::vector<std::string> lines = handler.save_warnings(read, saved);
    for (std::string line :
         {handler.short_image_message(), handler.udf_passed_by_message(), handler.odd_fields_message()})
        if (!line.empty())
            lines.push_back(std::move(line));
    print_warnings(lines);
}

} // namespace

int IsoTool::run(const std::vector<std::string>& args)
{
    try {
        if (args.empty())
            throw UsageError(usage);
        const std::string& command = args[0];
        // The empty case has thrown above, so begin() + 1 is within range.
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        if (command == "build")
            return build(rest);
        if (command == "list")
            return list(rest);
        if (command == "extract")
            return extract(rest);
        if (command == "info")
            return info(rest);
        if (command == "copy")
            return copy(rest);
        throw UsageError("unknown command '" + command + "'; " + usage);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "isotool: %s\n", one_line(e.what()).c_str());
    } catch (...) {
        // Takes what does not derive from std::exception; main() has no handler, so letting it
        // through would end the process.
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
            // The next argument is taken as the value whatever it looks like: "--volume-id --udf"
            // sets the id to "--udf" and does not turn UDF on. The ++i below keeps the value out
            // of the positional arguments.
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
    // Checked before the engine is used, so a wrong source writes no image.
    if (!fs::is_directory(src))
        throw std::runtime_error("source folder not found: " + src.string());

    // The steps of the save operation, in its order.
    ISOHandler handler;
    // The same three flags feed new_(), set_iso_info() and the list of formats. A new format has
    // to be added in all three places, or the engine is told different things.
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
    // walk() changes both strings in place, so they need to be variables. The empty image_dir
    // stands for the root: its children become "/name", and the root itself is not visited.
    std::string local_dir = src.string();
    std::string image_dir;
    walk(local_dir, image_dir, [&](const fs::path& local, const std::string& image_path, bool is_dir) {
        if (is_dir)
            handler.add_directory(local.string(), image_path);
        else
            handler.add_file(local.string(), image_path);
    });
    // Reached only when the whole tree was added: an exception from walk() leaves build before
    // anything is written.
    handler.iso->write(out);
    handler.iso->close();
    return 0;
}

// The stream is borrowed: the tool writes to it but does not close it.
IsoTool::IsoTool(std::FILE* out) : out_(out)
{
}

// Defined here, where ISOHandler is a complete type, because the header only declares it and
// unique_ptr needs the full type to delete it.
IsoTool::~IsoTool() = default;

int IsoTool::list(const std::vector<std::string>& args)
{
    const auto [rest, names] = take_name_space(args);
    if (rest.size() != 1)
        throw UsageError(usage);
    // Kept in the member instead of a local, so it outlives this call; another list would replace
    // it.
    listed_ = std::make_unique<ISOHandler>();
    std::size_t files = 0, folders = 0;
    const auto listing = open_in(*listed_, rest[0], names, &files, &folders);
    // Listing shows one name space: reading the others for the save's check would cost more than the listing.
    print_warnings(*listed_, ISOHandler::NameSpaces::shown_only);
    print_listing(out_, listing);
    // The totals come from the open, not from counting the printed lines.
    std::fprintf(out_, "files %zu folders %zu\n", files, folders);
    return 0;
}

int IsoTool::extract(const std::vector<std::string>& args)
{
    const auto [rest, names] = take_name_space(args);
    if (rest.size() != 2)
        throw UsageError(usage);
    ISOHandler handler;
    // The returned tree is not needed; the call is made for the opened image it leaves in the
    // handler.
    open_in(handler, rest[0], names);
    print_warnings(handler, ISOHandler::NameSpaces::shown_only);
    // Every entry that can be written is; the others are named, and the run fails.
    try {
        handler.extract_files("/", rest[1]);
    } catch (const ExtractionIncomplete& incomplete) {
        // Handled here and not in run(), so that each failed entry gets its own line instead of
        // all being joined into one.
        for (const std::string& failed : incomplete.failed())
            std::fprintf(stderr, "isotool: error: not extracted: %s\n", one_line(failed).c_str());
        return 1;
    }
    return 0;
}

int IsoTool::copy(const std::vector<std::string>& args)
{
    if (args.size() != 2)
        throw UsageError(usage);
    // Open, then Save As with no edits: the steps of the editor's commands.
    ISOHandler handler;
    // The listing moves into the save, which takes it as the tree to write.
    SaveInfo info = unchanged_save_info(handler, std::get<0>(handler.open_iso(args[0])),
                                        QString::fromStdString(args[0]), QString::fromStdString(args[1]));
    if (const std::string refusal = handler.save_refusal(*info.unchanged_listing); !refusal.empty())
        throw std::runtime_error(refusal);
    if (handler.has_rr) {
        print_warnings(handler, ISOHandler::NameSpaces::all);
    } else {
        const SaveTreeNode saved = unchanged_save_tree(*info.unchanged_listing);
        print_warnings(handler, ISOHandler::NameSpaces::all, &saved);
    }

    // The opened image is the copy's source alone: the save may let go of it as it goes.
    info.source_consumed = true;
    SaveWorker worker(&handler, std::move(info));
    std::string error;
    bool completed = false;
    QObject::connect(&worker, &SaveWorker::save_error, [&](const QString& text) { error = text.toStdString(); });
    QObject::connect(&worker, &SaveWorker::save_completed, [&] { completed = true; });
    worker.save();
    if (!error.empty())
        throw std::runtime_error(error);
    if (!completed)
        throw std::runtime_error("the save ended without completing");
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
