#include "ExtractWorker.h"

#include "EntryNames.h"
#include "ExtractionIncomplete.h"
#include "FailedItemList.h"
#include "FileCopy.h"
#include "ISOHandler.h"
#include "LocalWriteFailure.h"
#include "QtStd.h"
#include "StopRequested.h"
#include "WorkerMetaTypes.h"

#include "Logger.h"

#include <QStringList>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

namespace {

Logger& logger()
{
    static Logger& instance = get_logger("ExtractWorker");
    return instance;
}

QString last_component(const QString& path)
{
    // A backslash separates on Windows only; elsewhere it belongs to the name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')),
                                   entry_names::backslash_separates() ? path.lastIndexOf(QLatin1Char('\\')) : -1);
    return path.mid(cut + 1);
}

// True when `inner` is `outer` or lies below it; both lexically normal.
bool lies_within(const fs::path& inner, const fs::path& outer)
{
    auto in = inner.begin();
    for (auto out = outer.begin(); out != outer.end(); ++out, ++in) {
        if (out->empty() && std::next(out) == outer.end()) {
            return true; // a trailing separator of `outer`
        }
        if (in == inner.end() || *in != *out) {
            return false;
        }
    }
    return true;
}

fs::path normal_absolute(const fs::path& path)
{
    return fs::absolute(path).lexically_normal();
}

} // namespace

ExtractWorker::ExtractWorker(ISOHandler* handler, ExtractInfo info)
    : QObject(nullptr), iso_handler(handler), extract_info(std::move(info))
{
    register_worker_meta_types();
}

fs::path ExtractWorker::named_target_of(const ExtractItemInfo& item) const
{
    fs::path final_target = qtstd::to_path(extract_info.target_dir);
    if (!item.base_path.isEmpty()) {
        final_target /= qtstd::to_path(last_component(item.base_path));
    }
    if (!item.relative_path.isEmpty()) {
        final_target /= qtstd::to_path(item.relative_path);
    }
    if (item.type == QLatin1String("file")) {
        final_target = final_target.parent_path() / qtstd::to_path(item.name);
    }
    return final_target;
}

fs::path ExtractWorker::final_target_of(const ExtractItemInfo& item) const
{
    const fs::path target_dir = qtstd::to_path(extract_info.target_dir);
    const fs::path final_target = named_target_of(item);
    // Names come from the image and from the user: none may lead outside the
    // chosen folder, lexically or through a link already in it.
    const fs::path resolved = normal_absolute(final_target);
    const fs::path root = normal_absolute(target_dir);
    bool inside = lies_within(resolved, root);
    if (inside) {
        const fs::path real_root = fs::weakly_canonical(root);
        inside = lies_within(fs::weakly_canonical(resolved.parent_path()), real_root);
        inside = inside && (resolved == root || lies_within(fs::weakly_canonical(resolved), real_root));
    }
    if (!inside) {
        throw std::runtime_error("Target path " + qtstd::utf8_of(final_target) + " lies outside the target folder " +
                                 qtstd::utf8_of(target_dir));
    }
    return resolved;
}

void ExtractWorker::send_item_status(const ExtractItemInfo& item)
{
    emit status_updated(QStringLiteral("Extracting items: (%1/%2)\nCurrent item: %3")
                            .arg(current_progress)
                            .arg(extract_info.total_items)
                            .arg(item.name));
}

// The handlers log nothing of a failure: `extract` writes one line per failed
// item, so that a run where every item fails logs each of them once.
void ExtractWorker::_handle_original_item(const ExtractItemInfo& item)
{
    const fs::path final_target = final_target_of(item);
    send_item_status(item);
    if (item.type == QLatin1String("file")) {
        fs::create_directories(final_target.parent_path());
        if (iso_handler == nullptr) {
            throw std::invalid_argument("No ISO handler given");
        }
        iso_handler->extract_files(qtstd::to_std(item.path), qtstd::utf8_of(final_target), {}, &should_stop);
        _update_progress(final_target, false);
    } else {
        fs::create_directories(final_target);
        made_folders_.push_back({item.path, final_target});
    }
}

void ExtractWorker::_apply_folder_metadata()
{
    if (iso_handler == nullptr) {
        return;
    }
    // Deepest first, so that a folder the image keeps read-only is closed after all below it.
    for (auto folder = made_folders_.rbegin(); folder != made_folders_.rend(); ++folder) {
        try {
            iso_handler->apply_extracted_metadata(qtstd::to_std(folder->first), qtstd::utf8_of(folder->second));
        } catch (const std::exception& error) {
            logger().warning("The folder " + qtstd::utf8_of(folder->second) +
                             " keeps the mode and time of its creation: " + error.what());
        }
    }
}

void ExtractWorker::_handle_added_item(const ExtractItemInfo& item)
{
    const fs::path final_target = final_target_of(item);
    send_item_status(item);
    if (item.type == QLatin1String("folder")) {
        logger().info("Creating folder: " + qtstd::utf8_of(final_target));
        fs::create_directories(final_target);
        if (item.is_created) {
            logger().info("Ensuring empty folder is created: " + qtstd::utf8_of(final_target));
            fs::create_directories(final_target);
        }
        return;
    }
    fs::create_directories(final_target.parent_path());
    const fs::path source = qtstd::to_path(item.path);
    std::error_code ignored;
    if (!fs::exists(fs::symlink_status(source, ignored))) {
        throw std::runtime_error("Source file does not exist: " + qtstd::to_std(item.path));
    }
    FileCopy::copy_with_metadata(source, final_target, [this] { return should_stop.load(); });
    _update_progress(final_target, true);
}

void ExtractWorker::_update_progress(const fs::path& file_path, bool /*is_added*/)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file_path, error);
    if (error) {
        logger().warning("Failed to get size for " + qtstd::utf8_of(file_path) + ": " + error.message());
        return;
    }
    processed_size += static_cast<qint64>(size);
}

void ExtractWorker::extract()
{
    const auto fail = [this](const std::string& error) {
        const std::string text = "Extract operation failed: " + error;
        logger().error(text);
        emit extract_error(qtstd::to_qt(text));
    };
    try {
        logger().info("Starting extraction to " + qtstd::to_std(extract_info.target_dir));
        logger().info("Total items to extract: " + std::to_string(extract_info.total_items));
        int total_extracted = 0;
        FailedItemList failed_items;

        for (const ExtractItemInfo& item : extract_info.items) {
            if (should_stop) {
                logger().info("Extract operation cancelled by user");
                break;
            }
            try {
                emit status_updated(QStringLiteral("Extracting ") + item.name + QStringLiteral("..."));
                if (item.is_added) {
                    _handle_added_item(item);
                } else {
                    _handle_original_item(item);
                }
                current_progress += 1;
                total_extracted += 1;
                emit progress_updated(current_progress, extract_info.total_items);
            } catch (const std::exception& error) {
                if (StopRequested::is_stop(error)) {
                    // Seen inside a copy: the partial file is gone, the run ends as stopped.
                    logger().info("Extract operation cancelled by user");
                    break;
                }
                // Named by its whole path: a bare name may stand in many folders. A local failure
                // names the item's own target, not the folder the file system library stopped at.
                const auto* local = dynamic_cast<const fs::filesystem_error*>(&error);
                const std::string reason = local ? local_write_failure::reason(local->code(), named_target_of(item))
                                                 : std::string(error.what());
                const QString text =
                    QStringLiteral("Failed to extract ") + item.path + QStringLiteral(": ") + qtstd::to_qt(reason);
                // The engine has logged its own failures, once each.
                if (!dynamic_cast<const ExtractionIncomplete*>(&error))
                    logger().error(qtstd::to_std(text));
                emit extract_error(text);
                failed_items.add(item.path);
            }
        }

        if (should_stop) {
            return;
        }
        _apply_folder_metadata();
        QString summary = QStringLiteral("Extraction completed.\nTotal items: %1\nSuccessfully extracted: %2\n")
                              .arg(extract_info.total_items)
                              .arg(total_extracted);
        if (!failed_items.isEmpty()) {
            summary += QStringLiteral("Failed items: ") +
                       failed_items.joined(QStringLiteral(", "), QStringLiteral("and %1 more"));
        }
        logger().info(qtstd::to_std(summary));
        emit status_updated(summary);
        emit extract_completed();
    } catch (const std::exception& error) {
        fail(error.what());
    } catch (...) {
        fail("Unknown error");
    }
}
