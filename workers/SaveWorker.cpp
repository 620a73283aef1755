#include "SaveWorker.h"

#include "ISOHandler.h"
#include "QtStd.h"
#include "ReplacementFile.h"
#include "StopRequested.h"
#include "UnchangedSave.h"
#include "WorkerMetaTypes.h"

#include "Logger.h"
#include "Predefined.h"

#include "isolib/Errors.h"
#include "isolib/PyCdlib.h"

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

namespace {

Logger& logger()
{
    static Logger& instance = get_logger("SaveWorker");
    return instance;
}

void count_node(const SaveTreeNode& node, int& total)
{
    if (node.type != "folder" || !node.iso_path.empty()) {
        total += 1;
    }
    for (const SaveTreeNode& child : node.children) {
        count_node(child, total);
    }
}

bool exists_at(const fs::path& path)
{
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

} // namespace

SaveWorker::SaveWorker(ISOHandler* handler, SaveInfo info)
    : QObject(nullptr), iso_handler(handler), save_info(std::move(info))
{
    register_worker_meta_types();
}

void SaveWorker::cancel()
{
    should_stop = true;
}

int SaveWorker::_count_items(const SaveTreeNode& tree_data)
{
    int total = 0;
    count_node(tree_data, total);
    return total;
}

void SaveWorker::process_node(ISOHandler& builder, const SaveTreeNode& node)
{
    if (should_stop) {
        return;
    }
    process_item(builder, node);
    for (const SaveTreeNode& child : node.children) {
        process_node(builder, child);
    }
}

void SaveWorker::process_listed(ISOHandler& builder, IsoListingNode& entry)
{
    if (should_stop) {
        return;
    }
    // One entry's node at a time, as the window's snapshot would give it.
    process_item(builder, listed_save_node(entry));
    for (IsoListingNode& child : entry.children) {
        process_listed(builder, child);
    }
    // A folder's records in the source go once all of it is in the new image: the source shrinks
    // as the new image grows.
    if (entry.is_dir && save_info.source_consumed && !should_stop) {
        iso_handler->release_folder(entry.path);
    }
    // In the new image now: its node goes, so that the listing shrinks as the new image grows.
    entry = IsoListingNode();
}

void SaveWorker::process_item(ISOHandler& builder, const SaveTreeNode& node)
{
    if (node.type == "folder") {
        if (!node.iso_path.empty()) {
            // A folder is made by its path; one of the opened image keeps its modes and times.
            if ((node.source.empty() || node.source == "original") && save_info.original_iso &&
                !save_info.original_iso->isEmpty()) {
                builder.add_image_directory(*iso_handler, node.iso_path);
            } else {
                builder.add_directory(node.path, node.iso_path);
            }
            current_item_ += 1;
            emit progress_updated(5.0 + static_cast<double>(current_item_) / total_items_ * 85.0,
                                  QStringLiteral("Processing items: (%1/%2): \nCurrent item: %3")
                                      .arg(current_item_)
                                      .arg(total_items_)
                                      .arg(qtstd::to_qt(node.name)));
        }
        return;
    }
    if (node.source.empty() || node.source == "original") {
        // Read from the opened image while the new one is written: no copy in between.
        builder.add_image_file(*iso_handler, node.iso_path);
    } else {
        const fs::path data_path = qtstd::utf8_path(node.path);
        if (!exists_at(data_path)) {
            // No entry may vanish from the saved image unnoticed: the run fails
            // before the output is touched.
            throw std::runtime_error("The added file " + node.iso_path + " cannot be saved: its source " + node.path +
                                     " no longer exists");
        }
        builder.add_file(qtstd::utf8_of(data_path), node.iso_path);
    }
    current_item_ += 1;
    emit progress_updated(5.0 + static_cast<double>(current_item_) / total_items_ * 85.0,
                          QStringLiteral("Processing file/directory (%1/%2): \n%3")
                              .arg(current_item_)
                              .arg(total_items_)
                              .arg(qtstd::to_qt(node.name)));
}

void SaveWorker::replace_output(ISOHandler& builder)
{
    ReplacementFile output(qtstd::to_path(save_info.output_file));
    try {
        builder.iso->write(output.path(), {}, &should_stop);
    } catch (const isolib::PyCdlibDiskFull& full) {
        // The room found wanting before the first byte is told of the folder, which the target
        // shares; a write that ran out of room names the new file, which the user knows as the target.
        if (full.needed != 0) {
            throw;
        }
        throw isolib::PyCdlibDiskFull::while_writing(qtstd::to_std(save_info.output_file));
    }
    builder.iso->close();

    // The opened image may be the target itself: close it (the library object
    // stays for the re-read) before its file is replaced, and take it up
    // again should the replacement fail.
    const bool had_image = iso_handler->is_opened();
    if (had_image) {
        iso_handler->iso->close();
    }
    try {
        output.commit();
    } catch (...) {
        if (had_image && save_info.original_iso && !save_info.original_iso->isEmpty()) {
            const IsoInfo info = iso_handler->get_iso_info();
            const std::vector<ISOType> formats = iso_handler->iso_formats;
            try {
                iso_handler->open_iso(qtstd::to_std(*save_info.original_iso));
                iso_handler->set_iso_formats(formats);
                iso_handler->set_iso_info(info);
            } catch (const std::exception& error) {
                logger().error(std::string("Failed to reopen the original image: ") + error.what());
            }
        }
        throw;
    }
}

void SaveWorker::save()
{
    const auto fail = [this](const std::string& text, bool with_hints = true) {
        logger().error("Save operation failed: " + text);
        emit save_error(QStringLiteral("Failed to create ISO image:\n\n") + qtstd::to_qt(text) +
                        (with_hints
                             ? QStringLiteral("\n\nPossible solutions:\n- Verify you have sufficient disk space\n"
                                              "- Check write permissions\n- Close any applications using the ISO file")
                             : QString()));
    };
    try {
        if (iso_handler == nullptr) {
            throw std::invalid_argument("No ISO handler given");
        }
        emit progress_updated(0.0, QStringLiteral("Creating ISO image...\nInitializing"));

        if (save_info.original_iso && !save_info.original_iso->isEmpty()) {
            // The step is kept for its report; the opened image's files are read from it as the
            // new image is written, so the opened image stays in the handler until then.
            emit progress_updated(2.0, QStringLiteral("Creating ISO image...\nExtracting original files"));
        }
        emit progress_updated(5.0, QStringLiteral("Creating ISO image...\nBuilding file structure"));

        ISOHandler builder;
        builder.iso->new_(ISO_LEVEL, save_info.has_rr ? isolib::OptStr("1.09") : std::nullopt,
                          save_info.has_joliet ? std::optional<int>(3) : std::nullopt,
                          save_info.has_udf ? isolib::OptStr("2.60") : std::nullopt);
        builder.set_iso_info(save_info.iso_info);
        builder.set_iso_formats(save_info.formats);
        builder._apply_iso_info();
        if (save_info.original_iso && !save_info.original_iso->isEmpty()) {
            builder.keep_image_root(*iso_handler);
        }

        total_items_ = _count_items(save_info.tree_data);
        if (save_info.unchanged_listing) {
            const auto [files, folders] = ISOHandler::_count_items(*save_info.unchanged_listing);
            total_items_ += int(files + folders);
        }
        current_item_ = 0;
        process_node(builder, save_info.tree_data);
        if (save_info.unchanged_listing) {
            for (IsoListingNode& entry : *save_info.unchanged_listing) {
                process_listed(builder, entry);
            }
            if (save_info.source_consumed && !should_stop) {
                iso_handler->release_folder("/");
            }
        }
        if (should_stop) {
            return;
        }

        emit progress_updated(90.0, QStringLiteral("Creating ISO image...\nFinalizing structure"));
        emit progress_updated(95.0, QStringLiteral("Creating ISO image...\nWriting to disk"));
        replace_output(builder);
        // The handler now describes the written image until the GUI thread reads it again.
        iso_handler->set_iso_info(save_info.iso_info);
        iso_handler->set_iso_formats(save_info.formats);
        emit progress_updated(95.0, QStringLiteral("Saving..."));
        emit reopen_iso(save_info.output_file);
        emit save_completed();
        emit progress_updated(100.0, QStringLiteral("Creating ISO image...\nCompleted successfully"));
        logger().info("Save operation completed successfully: " + qtstd::to_std(save_info.output_file));
    } catch (const isolib::PyCdlibDiskFull& full) {
        fail(full.what(), false); // says all there is to do: make room
    } catch (const std::exception& error) {
        if (StopRequested::is_stop(error)) {
            return; // a stop inside the write: no signal, as for any stop
        }
        fail(error.what());
    } catch (...) {
        fail("Unknown error");
    }
}
