#include "EngineSessionFuzz.h"

#include "SessionSnapshot.h"

#include "ISOHandler.h"
#include "RenamedEntries.h"
#include "SaveWorker.h"
#include "UnchangedSave.h"

#include <QObject>
#include <QString>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// File data one input may extract and save: images sharing one extent among many records would
// otherwise fill the disk.
constexpr std::uint64_t data_budget = 64ull << 20;
// No single file written may pass this, whatever the engine's own sums say.
constexpr rlim_t write_cap = 256ull << 20;

void cap_writes()
{
    static const bool capped = [] {
        // A write past the cap fails with EFBIG instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{write_cap, write_cap};
        setrlimit(RLIMIT_FSIZE, &limit);
        return true;
    }();
    (void)capped;
}

fs::path scratch_dir()
{
    const fs::path shm = "/dev/shm";
    std::error_code ec;
    const fs::path base = fs::is_directory(shm, ec) ? shm : fs::temp_directory_path();
    return base / ("tv-engine-fuzz-" + std::to_string(getpid()));
}

// Extraction may leave read-only folders: make each writable before emptying it.
void remove_tree(const fs::path& dir)
{
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
}

// The listed files' data, counted until it passes the budget.
std::uint64_t listed_bytes(ISOHandler& handler, const std::vector<IsoListingNode>& nodes, std::uint64_t sum = 0)
{
    for (const auto& n : nodes) {
        if (sum > data_budget)
            break;
        if (n.is_dir) {
            sum = listed_bytes(handler, n.children, sum);
        } else if (const auto rec = handler._get_record(n.path)) {
            sum += rec->data_length;
        }
    }
    return sum;
}

[[noreturn]] void fault(const std::string& what)
{
    std::fprintf(stderr, "engine session fault: %s\n", what.c_str());
    std::abort();
}

// Every message the open gives (after the open and before a save), one per line. Without Rock
// Ridge the save may write names otherwise, which it says given the tree it writes (as isotool copy).
std::string open_warnings(const ISOHandler& handler, const SaveTreeNode* saved_tree)
{
    std::string text;
    for (const std::string& line : handler.save_warnings(ISOHandler::NameSpaces::all, saved_tree))
        text += line + "\n";
    for (const std::string& line :
         {handler.left_out_message(), handler.short_image_message(), handler.udf_passed_by_message(),
          handler.rock_ridge_passed_by_message(), handler.odd_fields_message(), handler.hidden_entries_message()})
        text += line + "\n";
    return text;
}

// Whether `why` (a refused or failed save, an entry not extracted) names a listed path that the
// open's warnings named too, or a file whose data the image cannot give (damaged data is found
// only when read, and extraction names it).
bool told_before(const std::string& why, const std::string& warnings, const SessionSnapshot& snapshot)
{
    // An entry the listing left out, named by extraction ("'<path>': not extracted ...") and by the open.
    if (why.size() > 1 && why[0] == '\'') {
        const std::string path = why.substr(1, why.find("': ") - 1);
        if (!path.empty() && !snapshot.entries.count(path) && warnings.find(path) != std::string::npos)
            return true;
    }
    for (const auto& [path, entry] : snapshot.entries)
        if (why.find(path) != std::string::npos &&
            (warnings.find(path) != std::string::npos || (!entry.is_dir && !entry.hash)))
            return true;
    // A warning that names the first few and counts the rest; names written otherwise explain no failure.
    if (why.find('/') == std::string::npos)
        return false;
    std::istringstream lines(warnings);
    for (std::string line; std::getline(lines, line);)
        if (line.find(" more") != std::string::npos && line.find(" written otherwise ") == std::string::npos)
            return true;
    return false;
}

// Save As of the unchanged image to `output`; "" when the save completed, else why not.
std::string save_copy(ISOHandler& handler, const std::vector<IsoListingNode>& listing, const fs::path& image,
                      const fs::path& output)
{
    SaveInfo info = unchanged_save_info(handler, listing, QString::fromStdString(image.string()),
                                        QString::fromStdString(output.string()));
    if (std::string refusal = handler.save_refusal(*info.unchanged_listing); !refusal.empty())
        return refusal;
    SaveWorker worker(&handler, std::move(info));
    std::string error = "the save ended without completing";
    QObject::connect(&worker, &SaveWorker::save_completed, [&] { error.clear(); });
    QObject::connect(&worker, &SaveWorker::save_error, [&](const QString& text) { error = text.toStdString(); });
    worker.save();
    return error;
}

void run_session(const fs::path& dir, const fs::path& image)
{
    ISOHandler handler;
    std::vector<IsoListingNode> listing;
    std::size_t files = 0, folders = 0;
    try {
        std::tie(listing, files, folders) = handler.open_iso(image.string());
    } catch (const std::exception&) {
        return;
    }
    std::optional<SaveTreeNode> saved_tree;
    if (!handler.has_rr)
        saved_tree = unchanged_save_tree(listing);
    const std::string warnings = open_warnings(handler, saved_tree ? &*saved_tree : nullptr);
    // Every entry the save writes under another name, to find it in the saved copy.
    std::map<std::string, std::string> renamed;
    if (saved_tree) {
        const RenamedEntries all(*saved_tree, {false, handler.has_joliet, handler.has_udf}, SIZE_MAX);
        renamed.insert(all.first().begin(), all.first().end());
    }
    saved_tree.reset();
    if (listed_bytes(handler, listing) > data_budget)
        return;

    const fs::path extracted = dir / "extracted";
    fs::create_directory(extracted);
    const SessionSnapshot opened = SessionSnapshot::take(handler, listing, extracted.string());
    remove_tree(extracted);
    if (const std::string why = opened.extraction_fault(); !why.empty())
        fault(why);
    for (const std::string& failed : opened.extraction_failures)
        if (!told_before(failed, warnings, opened))
            fault("extraction failed where the open warned of nothing: " + failed);

    const fs::path output = dir / "saved.iso";
    if (const std::string why = save_copy(handler, listing, image, output); !why.empty()) {
        if (!told_before(why, warnings, opened))
            fault("the save failed where the open warned of nothing: " + why);
        return;
    }
    ISOHandler reopened;
    std::vector<IsoListingNode> saved_listing;
    std::size_t saved_files = 0, saved_folders = 0;
    try {
        std::tie(saved_listing, saved_files, saved_folders) = reopened.open_iso(output.string());
    } catch (const std::exception& e) {
        fault(std::string("the saved image does not open: ") + e.what());
    }
    if (saved_files != files || saved_folders != folders)
        fault("the image listed " + std::to_string(files) + " files and " + std::to_string(folders) +
              " folders, its saved copy " + std::to_string(saved_files) + " and " + std::to_string(saved_folders));
    fs::create_directory(extracted);
    const SessionSnapshot saved = SessionSnapshot::take(reopened, saved_listing, extracted.string());
    remove_tree(extracted);
    // Without its Rock Ridge read, the saved copy gives its entries the editor's own modes.
    if (const std::string why = opened.difference_from(saved, renamed, handler.rock_ridge_passed_by_message().empty());
        !why.empty())
        fault(why);
}

} // namespace

void fuzz_engine_session(const uint8_t* data, size_t size)
{
    cap_writes();
    const fs::path dir = scratch_dir();
    std::error_code ec;
    fs::create_directories(dir, ec);
    const fs::path image = dir / "opened.iso";
    {
        std::ofstream out(image, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out)
            return;
    }
    try {
        run_session(dir, image);
    } catch (const std::exception&) {
        // A failure the engine reports, as the window shows it.
    }
    remove_tree(dir);
}
