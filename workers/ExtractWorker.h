#pragma once

#include "ExtractInfo.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <filesystem>
#include <utility>
#include <vector>

class ISOHandler;

// Writes a selection of the edited image's tree into a local folder: image
// files through the handler, added files by copying their local source,
// folders by creating them. Goes on after a failed item.
class ExtractWorker : public QObject {
    Q_OBJECT
public:
    ExtractWorker(ISOHandler* iso_handler, ExtractInfo extract_info);

    ISOHandler* const iso_handler; // shared with the command handler, not owned
    const ExtractInfo extract_info;
    // Set from the GUI thread (there is no cancel operation); read at each
    // item and inside the copy of every file, from the image or added.
    std::atomic_bool should_stop{false};
    qint64 processed_size = 0; // bytes written to target files so far
    int current_progress = 0;  // items finished without error

public slots:
    void extract();

signals:
    void progress_updated(int finished, int total);
    void status_updated(const QString& text);
    void extract_completed();
    void extract_error(const QString& text);

private:
    // Where `item` goes below target_dir, as named, before any check.
    std::filesystem::path named_target_of(const ExtractItemInfo& item) const;
    // Where `item` goes below target_dir; throws when that would lie outside it.
    std::filesystem::path final_target_of(const ExtractItemInfo& item) const;
    void _handle_original_item(const ExtractItemInfo& item);
    void _handle_added_item(const ExtractItemInfo& item);
    void _update_progress(const std::filesystem::path& file_path, bool is_added);
    void send_item_status(const ExtractItemInfo& item);
    // Gives the folders of the image made by this run their permissions and times.
    void _apply_folder_metadata();

    // The image folders this run made: image path and local target, in the order made.
    std::vector<std::pair<QString, std::filesystem::path>> made_folders_;
};
