/*
 * Sends the entries of one batch add as signals, parents first, with progress after each.
 * add_items sorts the collected entries by depth and passes them one by one to send_item, which
 * emits the record and then the progress. An entry that fails with a std::exception is reported
 * through add_error and the run goes on. cancel only sets a flag that the loop reads between
 * entries. No file is opened here; the work is on the path texts and flags in add_info.
 */
#include "AddWorker.h"

#include "EntryNames.h"
#include "QtStd.h"
#include "WorkerMetaTypes.h"

#include "Logger.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

Logger& logger()
{
    // The static reference keeps the logger lookup to a single call.
    static Logger& instance = get_logger("AddWorker");
    return instance;
}

std::string text_of(const std::exception& error)
{
    return error.what();
}

// Number of "/"-separated parts, empty ones included: "/a" has 2, "/a/b" 3.
qsizetype depth_of(const QString& target_path)
{
    return target_path.count(QLatin1Char('/')) + 1;
}

QString last_component(const QString& path)
{
    // A backslash separates on Windows only; elsewhere it belongs to the name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')),
                                   entry_names::backslash_separates() ? path.lastIndexOf(QLatin1Char('\\')) : -1);
    return path.mid(cut + 1);
}

} // namespace

// Built without a parent because Qt's moveToThread refuses an object that has one.
AddWorker::AddWorker(AddInfo info) : QObject(nullptr), add_info(std::move(info))
{
    register_worker_meta_types();
}

void AddWorker::cancel()
{
    should_stop = true;
}

AddItemRecord AddWorker::make_record(const AddItemInfo& item)
{
    return AddItemRecord{last_component(item.source_path),
                         item.is_dir ? QStringLiteral("folder") : QStringLiteral("file"),
                         item.source_path,
                         item.target_path,
                         item.parent_path,
                         item.is_dir};
}

void AddWorker::send_item(const AddItemInfo& item, int& processed_count)
{
    const AddItemRecord record = make_record(item);
    // Emitted before the progress, so a receiver gets the entry ahead of the text that counts it.
    emit item_added(record);
    processed_count += 1;
    // A zero total with entries present would give an infinite percentage; the throw ends up as an
    // add_error for this entry in add_items.
    if (add_info.total_items == 0) {
        throw std::runtime_error("float division by zero");
    }
    // The third of 8 entries gives 3 / 8 * 100 = 37.5. The cast keeps the division from being done
    // in integers.
    const double percentage = static_cast<double>(processed_count) / add_info.total_items * 100.0;
    const QString text = QStringLiteral("Adding items... (%1/%2)\nCurrent item: %3")
                             .arg(processed_count)
                             .arg(add_info.total_items)
                             .arg(record.name);
    emit progress_updated(percentage, text);
}

void AddWorker::add_items()
{
    // Handles what escapes the loop's own handler, such as a thrown value that is not a
    // std::exception; the run then ends without add_completed.
    const auto fail = [this](const std::string& text) {
        logger().error("Add operation failed: " + text);
        logger().exception("Exception details:");
        emit add_error(qtstd::to_qt(text));
    };
    try {
        emit debug_signal(QStringLiteral("break_point_1"));
        logger().info("Starting batch add operation...");
        int processed_count = 0;

        // Sorting pointers avoids copying the entries, but add_info.items must not change while
        // they are in use.
        std::vector<const AddItemInfo*> sorted;
        sorted.reserve(static_cast<std::size_t>(add_info.items.size()));
        for (const AddItemInfo& item : add_info.items) {
            sorted.push_back(&item);
        }
        // Stable, so entries of one depth keep the collected order and every
        // folder reaches the GUI thread before anything inside it.
        std::stable_sort(sorted.begin(), sorted.end(), [](const AddItemInfo* a, const AddItemInfo* b) {
            // Collected "/a", "/a/x", "/b" have depths 2, 3, 2 and are sent as "/a", "/b", "/a/x".
            return depth_of(a->target_path) < depth_of(b->target_path);
        });

        for (const AddItemInfo* item : sorted) {
            // An entry already being sent is finished first; entries sent before a cancel are not
            // taken back.
            if (should_stop) {
                logger().info("Add operation cancelled by user");
                break;
            }
            // The handler sits inside the loop so that one bad entry does not stop those after it.
            try {
                send_item(*item, processed_count);
            } catch (const std::exception& error) {
                logger().error("Failed to add item " + qtstd::to_std(item->source_path) + ": " + text_of(error));
                logger().exception("Exception details:");
                emit add_error(QStringLiteral("Failed to add items:\n\n") + qtstd::to_qt(text_of(error)) +
                               QStringLiteral("\n\nPossible solutions:\n- Check source file permissions\n"
                                              "- Verify source files exist\n- Ensure sufficient disk space"));
            }
        }

        // Failed entries do not hold back add_completed, but a cancel does, even one that arrives
        // during the last entry. Receivers get no signal for the cancel itself.
        if (!should_stop) {
            logger().info("Batch add operation completed successfully");
            emit add_completed();
        }
    } catch (const std::exception& error) {
        fail(text_of(error));
    } catch (...) {
        fail("Unknown error");
    }
}
