#include "OpenWorker.h"

#include "ISOHandler.h"
#include "QtStd.h"
#include "WorkerMetaTypes.h"

#include "Logger.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace {

Logger& logger()
{
    static Logger& instance = get_logger("OpenWorker");
    return instance;
}

} // namespace

OpenWorker::OpenWorker(OpenInfo info) : QObject(nullptr), open_info(std::move(info))
{
    register_worker_meta_types();
}

void OpenWorker::cancel()
{
    should_stop = true;
}

void OpenWorker::open_iso()
{
    const auto fail = [this](const std::string& text) {
        logger().error("Open operation failed: " + text);
        logger().exception("Exception details:");
        // The handler's own failures already carry this head and hint list.
        if (text.starts_with("Failed to open ISO file:")) {
            emit open_error(qtstd::to_qt(text));
            return;
        }
        emit open_error(QStringLiteral("Failed to open ISO file:\n\n") + qtstd::to_qt(text) +
                        QStringLiteral("\n\nPlease verify:\n- The file is a valid ISO image\n"
                                       "- You have read permissions\n- The file is not corrupted or in use"));
    };
    try {
        if (open_info.iso_handler == nullptr) {
            throw std::invalid_argument("No ISO handler given");
        }
        ISOHandler& handler = *open_info.iso_handler;
        logger().info("Starting batch open operation...");
        emit progress_updated(0.0, QStringLiteral("Reading ISO image..."));
        auto [root_children, total_files, total_dirs] = handler.open_iso(qtstd::to_std(open_info.iso_path));
        if (should_stop) {
            return;
        }
        emit progress_updated(1.0, QStringLiteral("Detecting ISO formats..."));
        handler.update_iso_formats();
        if (should_stop) {
            return;
        }
        emit progress_updated(2.0, QStringLiteral("Analyzing file structure..."));
        emit item_created(OpenItemRecord::root());

        total_items_ = static_cast<int>(total_files + total_dirs);
        processed_ = 0;
        // A walk cut short by a stop must not pass for the whole image: the
        // run then ends without its completion signals.
        if (!process_items(root_children, QString())) {
            return;
        }
        emit progress_updated(99.0, QStringLiteral("Finalizing..."));
        emit progress_updated(100.0, QStringLiteral("Open completed"));
        emit open_completed();
        logger().info("Open operation completed successfully: " + qtstd::to_std(open_info.iso_path));
    } catch (const std::exception& error) {
        fail(error.what());
    } catch (...) {
        fail("Unknown error");
    }
}

bool OpenWorker::process_items(std::span<IsoListingNode> items, const QString& parent_path)
{
    const QString parent = parent_path.isEmpty() ? QStringLiteral("///") : parent_path;
    for (IsoListingNode& node : items) {
        if (should_stop) {
            return false;
        }
        const OpenItemRecord record = qtstd::to_open_record(node, parent);
        emit item_created(record);
        if (node.is_dir && node.has_children()) {
            if (!process_items({node.children.begin(), node.children.end()}, record.path)) {
                return false;
            }
            // Sent: the GUI thread has the records, a large image need not be held twice.
            node.children.clear();
        }
        processed_ += 1;
        if (total_items_ > 0) {
            const double percentage = 2.0 + (static_cast<double>(processed_) / total_items_) * 97.0;
            emit progress_updated(percentage, QStringLiteral("Loading items... (%1/%2)\nCurrent item: %3")
                                                  .arg(processed_)
                                                  .arg(total_items_)
                                                  .arg(record.name));
        }
    }
    return true;
}
