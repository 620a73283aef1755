// The Extract command: the selection turned into an extract record on the
// GUI thread, then the extract worker on a thread of its own behind a
// progress window that stays up until the run has ended.
#include "EventsHandler.h"

#include "ActionLog.h"
#include "CommandErrorText.h"
#include "ExtListView.h"
#include "ExtTreeView.h"
#include "ExtractWorker.h"
#include "FailedItemList.h"
#include "ISOHandler.h"
#include "ItemLookup.h"
#include "ItemRoles.h"
#include "ProgressWindow.h"
#include "Ui_MainWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QThread>

#include <filesystem>
#include <functional>
#include <system_error>

namespace {

// What the slots of one extract run share.
struct ExtractRun {
    ExtractWorker* worker = nullptr; // null once released
    QThread* thread = nullptr;
    ProgressWindow* window = nullptr;
    // The worker reads the image through this handler until its thread ends.
    std::shared_ptr<ISOHandler> handler;
    FailedItemList failures;
    QString last_error; // the text of the run's last failure, kept or not
    QString last_status;
    QString target_dir;
    int total_items = 0;
    bool completed = false;
    bool cancelled = false;
};

} // namespace

std::optional<ExtractInfo> EventsHandler::_prepare_extract_info()
{
    try {
        ExtTreeView* tree = form->treeView;
        ExtListView* list = form->listView;
        const QModelIndexList list_selection = list->selectionModel()->selectedIndexes();
        const QModelIndexList tree_selection = tree->selectionModel()->selectedIndexes();
        if (list_selection.isEmpty() && tree_selection.isEmpty()) {
            prompts().warning(main_window, "Warning", "Please select files or folders to extract");
            return std::nullopt;
        }
        const QString target_dir =
            prompts().existing_directory(main_window, "Select Extract Directory", "", QFileDialog::ShowDirsOnly);
        if (target_dir.isEmpty())
            return std::nullopt;

        QList<ExtractItemInfo> items;
        QStandardItem* const tree_root = tree->root_item;
        std::function<void(QStandardItem*, QStandardItem*)> collect_items = [&](QStandardItem* item,
                                                                                QStandardItem* base_item) {
            if (!item || item == tree_root)
                return;
            ExtractItemInfo info = ExtractItemInfo::from_tree_item(item, tree_root, base_item);
            // A folder made in the editor has nothing on disk, whatever its path text names.
            if (item->data(ItemCreatedRole).toBool())
                info.is_created = true;
            items.append(info);
            if (item->data(ItemKindRole).toString() == ITEM_KIND_FOLDER) {
                for (int row = 0; row < item->rowCount(); ++row)
                    collect_items(item->child(row), base_item);
            }
        };

        if (!list_selection.isEmpty()) {
            const QHash<QString, QStandardItem*> twins = list->tree_twins_by_path();
            for (const QModelIndex& index : list_selection) {
                const QStandardItem* list_item = list->model->itemFromIndex(index);
                if (!list_item)
                    continue;
                // The row's own item in the folder the list shows; the whole
                // tree is searched only when that folder has gone.
                QStandardItem* item = twins.value(list_item->data(ItemPathRole).toString(), nullptr);
                if (!item)
                    item = ItemLookup::first_by_role(*tree->model.get(), ItemPathRole,
                                                     list_item->data(ItemPathRole).toString());
                if (item)
                    collect_items(item, item);
            }
        } else {
            for (const QModelIndex& index : tree_selection) {
                QStandardItem* item = tree->model->itemFromIndex(index);
                if (!item)
                    continue;
                if (item == tree_root) {
                    for (int row = 0; row < item->rowCount(); ++row)
                        collect_items(item->child(row), item->child(row));
                } else {
                    collect_items(item, item);
                }
            }
        }
        if (items.isEmpty()) {
            prompts().warning(main_window, "Warning", "No items to extract");
            return std::nullopt;
        }

        qint64 iso_size = 0;
        if (current_iso_path && QFileInfo(*current_iso_path).isFile())
            iso_size = QFileInfo(*current_iso_path).size();
        qint64 added_files_size = 0;
        for (const ExtractItemInfo& info : items) {
            if (!info.is_added || info.type != ITEM_KIND_FILE)
                continue;
            std::error_code error;
            const auto size = std::filesystem::file_size(QFile::encodeName(info.path).toStdString(), error);
            if (error) {
                action_log().warning(
                    ("Failed to get size for " + info.path + ": " + QString::fromStdString(error.message()))
                        .toStdString());
                continue;
            }
            added_files_size += static_cast<qint64>(size);
        }

        ExtractInfo extract_info;
        extract_info.target_dir = target_dir;
        extract_info.items = items;
        extract_info.total_items = static_cast<int>(items.size());
        extract_info.iso_size = iso_size;
        extract_info.added_files_size = added_files_size;
        return extract_info;
    } catch (...) {
        const QString error = current_error_text();
        action_log().error(("Failed to prepare extract info: " + error).toStdString());
        prompts().critical(main_window, "Error",
                           CommandErrorText::with_prefix("Failed to prepare extraction: ", error));
        return std::nullopt;
    }
}

void EventsHandler::toolbar_extract_click()
{
    _wait_for_workers();
    std::optional<ExtractInfo> extract_info = _prepare_extract_info();
    if (!extract_info)
        return;
    try {
        auto run = std::make_shared<ExtractRun>();
        run->handler = iso_handler;
        run->target_dir = extract_info->target_dir;
        run->total_items = extract_info->total_items;
        // Both released on the GUI thread once the thread has finished, so
        // that no slot here can meet a worker that is being deleted.
        run->thread = new QThread();
        run->worker = new ExtractWorker(run->handler.get(), std::move(*extract_info));
        run->worker->moveToThread(run->thread);
        run->window = new ProgressWindow("Extracting Files", main_window);
        extract_thread = run->thread;
        extract_worker = run->worker;
        progress_window = run->window;
        ExtractWorker* worker = run->worker;
        QThread* thread = run->thread;
        ProgressWindow* window = run->window;

        connect(thread, &QThread::started, worker, &ExtractWorker::extract);
        // Runs on the worker's thread right after `extract` has returned:
        // the run is over, however it ended.
        connect(
            thread, &QThread::started, worker, [thread] { thread->quit(); }, Qt::DirectConnection);
        connect(worker, &ExtractWorker::progress_updated, this, &EventsHandler::_update_extract_progress);
        connect(worker, &ExtractWorker::status_updated, window, [run](const QString& msg) {
            run->last_status = msg;
            emit run->window->progress_updated(run->window->progress_bar->value(), msg);
        });
        // A failed item leaves the window up: the others go on, and the
        // summary at the end names the first failures and counts the rest.
        connect(worker, &ExtractWorker::extract_error, window, [run](const QString& text) {
            run->failures.add(text);
            run->last_error = text;
        });
        connect(worker, &ExtractWorker::extract_completed, window, [this, run] {
            run->completed = true;
            emit run->window->operation_completed();
            const int extracted = run->total_items - static_cast<int>(run->failures.count());
            _show_notice(QStringLiteral("Extracted %1 of %2 items to %3")
                             .arg(extracted)
                             .arg(run->total_items)
                             .arg(QDir::toNativeSeparators(run->target_dir)));
            // The failures below the summary, in an area of their own that scrolls.
            if (!run->failures.isEmpty())
                prompts().message_with_details(
                    QMessageBox::Warning, main_window, "Warning", run->last_status,
                    run->failures.joined("\n", "and %1 more failed items: the log lists them all"));
        });
        connect(
            window, &ProgressWindow::operation_cancelled, window,
            [run] {
                run->cancelled = true;
                if (run->worker)
                    run->worker->should_stop = true;
            },
            Qt::DirectConnection);
        connect(thread, &QThread::finished, this, [this, run] {
            // Ended without completion or cancel: the run as a whole failed.
            if (!run->completed && !run->cancelled) {
                const QString error =
                    run->failures.isEmpty() ? QStringLiteral("Extract operation failed") : run->last_error;
                emit run->window->operation_failed(error);
                prompts().critical(main_window, "Error", error);
            }
            run->thread->wait();
            _unregister_run(run->thread);
            delete run->worker;
            run->worker = nullptr;
            run->thread->deleteLater();
            run->window->deleteLater();
            if (extract_thread == run->thread) {
                extract_thread = nullptr;
                extract_worker = nullptr;
            }
            if (progress_window == run->window)
                progress_window = nullptr;
            run->handler.reset();
        });
        _register_run(
            thread,
            [run] {
                run->cancelled = true;
                if (run->worker)
                    run->worker->should_stop = true;
            },
            window);

        thread->start();
        window->start();
    } catch (...) {
        _report_command_error("Extract operation failed: ");
    }
}

void EventsHandler::_update_extract_progress(int current, int total)
{
    try {
        if (!progress_window)
            return;
        const double progress = total > 0 ? static_cast<double>(current) / total * 100.0 : 0.0;
        emit progress_window->progress_updated(progress,
                                               QStringLiteral("Extracting files (%1/%2)").arg(current).arg(total));
    } catch (...) {
        action_log().error(("Failed to update progress: " + current_error_text()).toStdString());
    }
}
