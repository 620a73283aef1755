#pragma once

#include "AddInfo.h"
#include "AddItemRecord.h"
#include "ExtractInfo.h"
#include "PromptService.h"
#include "SaveTreeNode.h"
#include "ViewCommandSink.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ISOHandler;
class OpenWorker;
class ProgressWindow;
class QDialog;
class QItemSelection;
class QStandardItem;
class QThread;
class QTimer;
class SaveWorker;
class Ui_MainWindow;
class ExtractWorker;
struct IsoListingNode;

// The main window's command handler: holds the state of the image being
// edited and carries one method per user command. Every toolbar button and
// keyboard action calls one of its toolbar_..._click slots. All members run
// on the GUI thread; workers reach it only through queued signals.
class EventsHandler : public QObject, public ViewCommandSink {
    Q_OBJECT
public:
    // `main_window` is also the form `form` (the window class derives from both).
    EventsHandler(QMainWindow* main_window, Ui_MainWindow* form);
    ~EventsHandler() override;

    QMainWindow* const main_window;
    Ui_MainWindow* const form;

    // The image engine object of the current image. Shared so that a worker
    // that still runs keeps the object it was given alive.
    std::shared_ptr<ISOHandler> iso_handler;
    bool has_changes = false;
    std::optional<QString> current_iso_path;
    std::optional<QString> temp_dir;

    // The run in progress of each long operation; null while none runs.
    SaveWorker* save_worker = nullptr;
    QThread* save_thread = nullptr;
    QThread* open_thread = nullptr;
    OpenWorker* open_worker = nullptr;
    ProgressWindow* open_progress_window = nullptr;
    // The root item the batch open built (the same as treeView->root_item).
    QStandardItem* root_item = nullptr;

    // Every question, message box and file dialog goes through here.
    PromptService& prompts() { return *prompt_service_; }
    void set_prompt_service(std::unique_ptr<PromptService> service);

    // ---- core ----
    void initialize_ui_states();
    void update_button_states();
    void set_changes_state(bool has_changes_now) override;
    void _show_error(const QString& title, const QString& message);
    // From inside a catch block: logs `prefix` and the error, then shows both in an "Error" box.
    void _report_command_error(const QString& prefix);
    QString _create_temp_dir();
    void _cleanup_temp_dir();

    // ---- status bar and root tool tip ----
    void _clear_statusbar();
    void _update_statusbar(const QString& iso_name);
    void _set_root_tip();
    // A passing notice: shown over the status bar's fields for a few seconds, then the fields again.
    void _show_notice(const QString& text);
    static constexpr int NOTICE_MILLISECONDS = 5000;

    // ---- image commands ----
    void toolbar_create_click();
    // The unsaved-changes question of New and Open: false when the command must stop
    // (Cancel, or a save that was cancelled or failed).
    bool _settle_unsaved_changes();
    void toolbar_settings_click();
    void toolbar_open_click();
    void toolbar_open_click_sync(const QString& file_path);
    void _add_iso_items(QStandardItem* parent_item, const std::vector<IsoListingNode>& items);
    // False when the file could not be read back (reported here).
    bool _reopen_saved_iso(const QString& iso_path);
    void _handle_batch_open(const QString& file_path);
    bool toolbar_save_click();
    bool _save_new_iso();
    bool _save_as_new_iso();
    bool _save_modified_iso(const QString& target_path);
    bool _save_iso(const QString& save_path);
    SaveTreeNode _collect_tree_data();
    SaveTreeNode _get_tree_data();
    SaveTreeNode _get_item_data(QStandardItem* item, const QString& parent_path = QString());
    void _copy_added_item(const QString& source_path, const QString& target_path, QStandardItem* item);
    void toolbar_close_click();
    // The Close command's question: true when the user agrees to lose the unsaved changes.
    bool _confirm_discard_changes();
    void toolbar_about_click();
    void toolbar_help_click();

    // ---- background runs ----
    // Runs that may outlive their progress window (a cancelled run finishing
    // its current step, an extraction that does not block) register here, so
    // that no command reaches the image handler until the thread has ended
    // and closing the window stops and waits for them.
    struct BackgroundRun {
        QPointer<QThread> thread;
        std::function<void()> stop;
        QPointer<QDialog> window;
    };
    void _register_run(QThread* thread, std::function<void()> stop, QDialog* window = nullptr);
    void _unregister_run(QThread* thread);
    bool _has_running_worker() const;
    // Waits until every registered thread has ended. Each command that uses
    // the handler or the tree calls it first.
    void _wait_for_workers();
    // Asks every run to stop, closes its window and waits for it.
    void _stop_workers();

    // ===== item commands: bodies in ItemCommands.cpp, BatchAdd.cpp, ExtractCommand.cpp =====
    void toolbar_extract_click();
    void toolbar_addfile_click();
    void toolbar_addfolder_click();
    void toolbar_delete_click();
    void toolbar_createfolder_click();
    bool _check_name_exists(QStandardItem* parent_item, const QString& new_name);
    std::optional<ExtractInfo> _prepare_extract_info();
    void _update_extract_progress(int current, int total);
    // Without a result when the walk failed; `error` then says why.
    std::optional<AddInfo> _prepare_add_info(QStandardItem* target_item, const QStringList& source_paths,
                                             QString* error = nullptr);
    void _handle_batch_add(QStandardItem* target_item, const QStringList& source_paths);
    void _create_and_add_item(QStandardItem* parent_item, const AddItemRecord& item_dict);
    QList<QStandardItem*> _find_items_by_target_path(QStandardItem* parent_item, const QString& target_path);
    // Whether `parent_item` holds an item of `target_path`, and the note of one placed there. The
    // batch keeps each parent's target paths once it has looked at them, so that a record's check
    // is one look-up, not a walk of a folder that may hold 100,000 items.
    bool _holds_target_path(QStandardItem* parent_item, const QString& target_path);
    void _note_target_path(QStandardItem* parent_item, const QString& target_path);
    void _queue_item_for_later(QStandardItem* item, const QString& parent_path);
    void _process_pending_items();

    QThread* extract_thread = nullptr;
    ExtractWorker* extract_worker = nullptr;
    ProgressWindow* progress_window = nullptr;
    QTimer* _process_timer = nullptr;

    // ---- item commands: helpers and state ----
    // The folder the item commands that create entries work in: the first
    // selected tree item, its parent when that is a file, else the root
    // item; nullptr when no image is open.
    QStandardItem* _target_folder() const;
    // Empties the pending-item queue and forgets the batch run's items.
    // Called whenever the tree is cleared or replaced (it also runs by itself
    // when the tree model is reset) and at the end of each batch run.
    void _clear_pending_items();
    // One built item of a batch add whose parent has not been placed yet.
    struct PendingItem {
        std::unique_ptr<QStandardItem> item;
        QString parent_path;
        int attempts = 0;
    };
    std::vector<PendingItem> _pending_items;
    // A queued item is dropped (and reported) after this many timer ticks.
    static constexpr int MAX_PENDING_ATTEMPTS = 50;
    // The batch run in progress: its items by target path (the look-up of
    // every later record's parent), the items it placed, and the target
    // paths of items that never found their parent. Empty between runs.
    QHash<QString, QStandardItem*> _batch_items_by_target;
    QHash<const QStandardItem*, QSet<QString>> _batch_child_targets;
    int _batch_added_count = 0;
    QStringList _unplaced_items;
    // The bracket of one batch run: `_begin_batch` empties the queue and
    // makes `target_item` the parent of the run's first level; `_end_batch`
    // places what it still can, reports the rest, empties the queue and
    // returns how many items the run put into the tree.
    void _begin_batch(QStandardItem* target_item);
    int _end_batch();
    // Places queued items whose parent now exists; with `final_pass` the
    // ones still waiting are given up.
    void _place_pending_items(bool final_pass);
    // Shows (and forgets) the items that never found their parent.
    void _report_unplaced_items();
    // ===== end of item commands =====

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool _image_open() const;
    // Puts a fully built tree in place of the current one and shows it.
    void _install_tree(std::unique_ptr<QStandardItem> root);
    // Expands, selects and focuses the root and shows its children in the list.
    void _show_root(QStandardItem* root);
    // Reads `path` into a fresh handler and builds its tree, touching nothing
    // of the current image; throws on failure.
    std::pair<std::shared_ptr<ISOHandler>, std::unique_ptr<QStandardItem>> _read_image(const QString& path);
    // The image the handler holds carries El Torito boot records.
    bool _has_boot_records() const;

    std::unique_ptr<PromptService> prompt_service_;
    std::vector<BackgroundRun> runs_;
};
