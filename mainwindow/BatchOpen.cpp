// The batch open: a large image read by the open worker on its own thread,
// its records turned into tree items on the GUI thread as they arrive.
#include "EventsHandler.h"

#include "ActionLog.h"
#include "AnimatedToolBarButton.h"
#include "CommandErrorText.h"
#include "ExtListView.h"
#include "ExtTreeView.h"
#include "FileIconCache.h"
#include "ISOHandler.h"
#include "ItemBuilders.h"
#include "ItemRoles.h"
#include "ItemTips.h"
#include "OpenWorker.h"
#include "ProgressWindow.h"
#include "Ui_MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

#include <deque>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace {

// What the editor showed before a batch open took the tree down; put back
// when the open does not complete, so no partial tree is left to be saved.
struct PreviousTree {
    std::unique_ptr<QStandardItem> root;
};

// Carries the worker's records and progress to the GUI thread in bulk. The
// worker's signals reach it at once on the worker's thread and the GUI thread
// takes what has gathered on each of its ticks: one queued event per record
// and per progress text cost more than the items themselves, and kept both
// threads waiting on each other.
class OpenInbox {
public:
    void add(const OpenItemRecord& record)
    {
        QMutexLocker lock(&mutex_);
        records_.push_back(record);
    }
    void set_progress(double progress, const QString& text)
    {
        QMutexLocker lock(&mutex_);
        progress_ = {progress, text};
    }
    // Appends what has arrived to `out`; returns the latest progress, if new.
    std::optional<std::pair<double, QString>> take(std::deque<OpenItemRecord>& out)
    {
        QMutexLocker lock(&mutex_);
        std::move(records_.begin(), records_.end(), std::back_inserter(out));
        records_.clear();
        return std::exchange(progress_, std::nullopt);
    }

private:
    QMutex mutex_;
    std::vector<OpenItemRecord> records_;
    std::optional<std::pair<double, QString>> progress_;
};

// Time the GUI thread spends building items before it lets the window paint.
constexpr qint64 build_slice_ns = 30'000'000;

} // namespace

void EventsHandler::_handle_batch_open(const QString& file_path)
{
    try {
        // A handler of its own: the current image stays intact until the open completes.
        const auto handler = std::make_shared<ISOHandler>();
        ExtTreeView* tree = form->treeView;

        auto thread = std::make_unique<QThread>();
        OpenInfo info;
        info.iso_path = file_path;
        info.iso_handler = handler.get();
        info.style = main_window->style();
        info.icon_provider = tree->icon_provider.get();
        auto worker = std::make_unique<OpenWorker>(info);
        worker->moveToThread(thread.get());
        auto window_owner = std::make_unique<ProgressWindow>("Opening ISO", main_window);
        ProgressWindow* window = window_owner.get();
        open_thread = thread.get();
        open_worker = worker.get();
        open_progress_window = window;

        PreviousTree previous;
        if (tree->root_item) {
            const int row = tree->root_item->row();
            QList<QStandardItem*> taken = tree->model->takeRow(row);
            if (!taken.isEmpty())
                previous.root.reset(taken.first());
        }
        tree->root_item = nullptr;
        tree->model->clear();
        form->listView->model->clear();
        root_item = nullptr;

        // The new tree grows outside the model, which takes it whole at the
        // end: no model signal per item, and no half-built tree on show.
        std::unique_ptr<QStandardItem> new_root;
        // Each entry's parent is found through the folder items built so far
        // in this run, by image path; the first folder of a path wins.
        QHash<QString, QStandardItem*> items_by_path;
        const QIcon folder_icon = tree->style()->standardIcon(QStyle::SP_DirIcon);
        FileIconCache file_icons(*tree->icon_provider);
        bool completed = false;
        bool worker_done = false;
        bool window_closed = false; // a cancel or a failure: nothing more to build
        auto run = std::make_unique<QObject>();
        OpenInbox inbox;
        std::deque<OpenItemRecord> pending;

        auto on_item_created = [&](const OpenItemRecord& item_info) {
            try {
                if (item_info.is_root) {
                    new_root = ItemBuilders::root_item(ItemBuilders::application_icon(), ItemTips::batch_root_tip());
                    new_root->setText(item_info.name);
                    root_item = new_root.get();
                    return;
                }
                const bool is_folder = item_info.type == ITEM_KIND_FOLDER;
                const QIcon icon = is_folder ? folder_icon : file_icons.icon(item_info.name);
                auto item = ItemBuilders::read_entry(item_info.name, item_info.type, item_info.path, icon);
                QStandardItem* parent = nullptr;
                if (item_info.parent_path == ROOT_ITEM_PATH)
                    parent = root_item;
                else
                    parent = items_by_path.value(item_info.parent_path, nullptr);
                if (!parent) {
                    action_log().error("Parent not found for path: " + item_info.parent_path.toStdString());
                    return;
                }
                QStandardItem* item_ptr = item.get();
                parent->appendRow(item.release());
                if (is_folder && !items_by_path.contains(item_info.path))
                    items_by_path.insert(item_info.path, item_ptr);
            } catch (...) {
                action_log().error(("Failed to create item: " + current_error_text()).toStdString());
                action_log().exception("Exception details:");
            }
        };

        auto on_completed = [&] {
            try {
                items_by_path = {};
                if (new_root) {
                    tree->model->appendRow(new_root.release());
                    tree->root_item = root_item;
                }
                iso_handler = handler;
                _set_root_tip();
                _show_root(root_item);
                _update_statusbar(QFileInfo(file_path).fileName());
                current_iso_path = file_path;
                set_changes_state(false);
                form->closeButton->setEnabled(true);
                form->settingsButton->setEnabled(true);
                completed = true;
                window->accept();
            } catch (...) {
                action_log().error(("Failed to update UI: " + current_error_text()).toStdString());
                action_log().exception("Exception details:");
                window->reject();
            }
        };

        // One tick: take what the worker sent, show its latest progress and
        // build items for a slice of time; the completion waits for the last item.
        QTimer ticker;
        auto tick = [&] {
            if (auto progress = inbox.take(pending))
                emit window->progress_updated(progress->first, progress->second);
            QElapsedTimer slice;
            slice.start();
            std::size_t built = 0;
            while (!pending.empty() && !window_closed) {
                on_item_created(pending.front());
                pending.pop_front();
                if (++built % 256 == 0 && slice.nsecsElapsed() > build_slice_ns)
                    break;
            }
            if (worker_done && pending.empty() && !completed && !window_closed) {
                ticker.stop();
                on_completed();
            }
        };
        connect(&ticker, &QTimer::timeout, run.get(), tick);
        connect(window, &QDialog::finished, run.get(), [&window_closed] { window_closed = true; });

        OpenWorker* w = worker.get();
        QThread* t = thread.get();
        connect(t, &QThread::started, w, &OpenWorker::open_iso);
        connect(
            w, &OpenWorker::progress_updated, run.get(),
            [&inbox](double progress, const QString& msg) { inbox.set_progress(progress, msg); }, Qt::DirectConnection);
        connect(
            w, &OpenWorker::item_created, run.get(), [&inbox](const OpenItemRecord& r) { inbox.add(r); },
            Qt::DirectConnection);
        connect(w, &OpenWorker::open_completed, run.get(), [&] {
            worker_done = true;
            tick();
        });
        connect(w, &OpenWorker::open_error, run.get(), [this, window](const QString& msg) {
            prompts().critical(main_window, "Error", CommandErrorText::with_prefix("Failed to open ISO: ", msg));
            window->reject();
        });
        connect(
            window, &ProgressWindow::operation_cancelled, w, [w] { w->cancel(); }, Qt::DirectConnection);
        connect(window, &QDialog::finished, t, &QThread::quit);
        connect(w, &OpenWorker::open_error, t, &QThread::quit);
        connect(window, &ProgressWindow::operation_cancelled, t, &QThread::quit);
        _register_run(
            t, [w] { w->cancel(); }, window);

        thread->start();
        ticker.start(5);
        window->start();
        window->exec();

        // The window can close before the worker has ended (Cancel during
        // the reading); until its thread has finished nobody else may use
        // the handler or the tree, and its late records are not wanted.
        if (!completed)
            w->cancel();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        thread->quit();
        thread->wait();
        QApplication::restoreOverrideCursor();
        ticker.stop();
        _unregister_run(t);
        run.reset();
        open_thread = nullptr;
        open_worker = nullptr;
        open_progress_window = nullptr;
        worker.reset();
        thread.reset();
        window_owner.reset();

        if (completed) {
            root_item = nullptr;
            return;
        }
        // No partial tree may stay behind: back to what was shown before.
        root_item = nullptr;
        tree->root_item = nullptr;
        tree->model->clear();
        form->listView->model->clear();
        if (previous.root) {
            QStandardItem* old_root = previous.root.get();
            tree->model->appendRow(previous.root.release());
            tree->root_item = old_root;
            _show_root(old_root);
            _show_notice("The image was not opened; the previous image is shown again.");
        } else {
            _show_notice("The image was not opened; no image is open.");
        }
    } catch (...) {
        const QString error = current_error_text();
        action_log().error(("Batch open operation failed: " + error).toStdString());
        action_log().exception("Exception details:");
        prompts().critical(main_window, "Error", CommandErrorText::with_prefix("Open operation failed: ", error));
    }
}
