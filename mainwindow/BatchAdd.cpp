// The batch add: a large addition walked on the GUI thread, run by the add
// worker behind a progress window, its records turned into tree items under
// their parents, with the pending-item queue for records whose parent is
// not there yet.
#include "EventsHandler.h"

#include "ActionLog.h"
#include "AddWorker.h"
#include "CommandErrorText.h"
#include "ExtListView.h"
#include "ExtTreeView.h"
#include "ItemBuilders.h"
#include "ItemLookup.h"
#include "ItemRoles.h"
#include "LocalPath.h"
#include "LocalTreeWalk.h"
#include "ProgressWindow.h"
#include "Ui_MainWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QThread>
#include <QTimer>

#include <functional>

namespace {

// The parent path of a batch's first level: the target's own key when an
// earlier batch built it, else its path ("///" for the root).
QString first_level_parent_path(const QStandardItem* target_item)
{
    const QString target_path = target_item->data(ItemTargetPathRole).toString();
    if (!target_path.isEmpty())
        return target_path;
    return target_item->data(ItemPathRole).toString();
}

QString base_name(const QString& path)
{
    return LocalPath::last_component(LocalPath::normalize(path));
}

// The key an entry named `name` gets below `parent_path`.
QString target_path_of(const QString& parent_path, const QString& name)
{
    // The root is handled on its own because its path ends in a slash already: joined the ordinary
    // way, "a.txt" would become "///a.txt" instead of "/a.txt".
    if (parent_path == ROOT_ITEM_PATH)
        return QLatin1Char('/') + name;
    const bool windows = LocalPath::native_style() == PathStyle::Windows;
    QString joined = parent_path;
    if (!joined.endsWith('/') && !joined.endsWith('\\'))
        joined += windows ? QLatin1Char('\\') : QLatin1Char('/');
    joined += name;
    // Only where it separates paths; elsewhere a backslash belongs to a name.
    if (windows)
        joined.replace('\\', '/');
    // Keys are compared as plain strings, so each one gets a leading slash: parent "docs" and name
    // "a.txt" give "/docs/a.txt", the same key as from parent "/docs".
    if (!joined.startsWith('/'))
        joined.prepend('/');
    return joined;
}

} // namespace

// Walks the sources depth first and lists each folder before its entries, so a parent comes ahead
// of its children in the list. Any exception abandons the whole list: the result is then nullopt
// and the reason goes to `error`, which may be null.
std::optional<AddInfo> EventsHandler::_prepare_add_info(QStandardItem* target_item, const QStringList& source_paths,
                                                        QString* error)
{
    try {
        const QString parent_path = first_level_parent_path(target_item);
        action_log().debug(("Starting collection with parent_path: " + parent_path).toStdString());
        ExtTreeView* tree = form->treeView;
        AddInfo info;
        LocalTreeWalk walk;
        // A std::function rather than a plain lambda, because the body calls itself by name for
        // each folder entry. It captures by reference and must not outlive this call.
        std::function<void(const QString&, const QString&)> collect_item = [&](const QString& source_path,
                                                                               const QString& parent) {
            const LocalTreeWalk::Kind kind = LocalTreeWalk::kind_of(source_path);
            if (kind == LocalTreeWalk::Kind::Other) {
                action_log().warning(("Skipped " + source_path + ": not a regular file or folder").toStdString());
                return;
            }
            const bool is_dir = kind == LocalTreeWalk::Kind::Folder;
            const QString target_path = target_path_of(parent, base_name(source_path));
            action_log().debug(
                ("Preparing item: source=" + source_path + ", target=" + target_path + ", parent=" + parent)
                    .toStdString());
            AddItemInfo item;
            item.source_path = source_path;
            item.target_path = target_path;
            item.is_dir = is_dir;
            item.parent_path = parent;
            // Borrowed pointers: the tree keeps the icon provider and the style, so it has to
            // outlive the worker that receives this list.
            item.icon_provider = tree->icon_provider.get();
            item.style = tree->style();
            info.items.append(item);
            if (!is_dir) {
                info.total_files += 1;
                return;
            }
            info.total_dirs += 1;
            // A refused folder stays in the list as an item, but without children. Only a
            // successful enter is paired with the leave below; after an exception the pairing no
            // longer matters, since `walk` ends with this call.
            if (!walk.enter(source_path)) {
                action_log().warning(
                    ("Not entering " + source_path + ": it leads back into a folder being added").toStdString());
                return;
            }
            for (const QString& entry : LocalTreeWalk::list_folder(source_path))
                collect_item(entry, target_path);
            walk.leave();
        };
        for (const QString& path : source_paths)
            collect_item(path, parent_path);
        info.total_items = static_cast<int>(info.items.size());
        return info;
    } catch (...) {
        action_log().error(("Failed to prepare add info: " + current_error_text()).toStdString());
        action_log().exception("Exception details:");
        if (error)
            *error = current_error_text();
        return std::nullopt;
    }
}

// Runs one batch from walk to tree update and returns only when the worker's thread has ended. The
// worker never touches the tree: it sends records, and the lambdas bound to `run` turn them into
// items on the GUI thread while the window's exec() keeps events flowing.
void EventsHandler::_handle_batch_add(QStandardItem* target_item, const QStringList& source_paths)
{
    try {
        QString walk_error;
        std::optional<AddInfo> add_info = _prepare_add_info(target_item, source_paths, &walk_error);
        if (!add_info) {
            // Nothing was added; the person must learn which folder stood in the way.
            prompts().critical(main_window, "Error", "Nothing was added: a folder could not be read.\n\n" + walk_error);
            return;
        }
        // Comes after the walk, so a failed walk leaves the batch state alone, and before the
        // thread starts, because the first record already looks up its parent in the map filled
        // here.
        _begin_batch(target_item);

        auto thread = std::make_unique<QThread>();
        auto worker = std::make_unique<AddWorker>(std::move(*add_info));
        worker->moveToThread(thread.get());
        auto window_owner = std::make_unique<ProgressWindow>("Adding Items", main_window);
        ProgressWindow* window = window_owner.get();
        // Receives this run's queued signals; destroying it drops any that
        // arrive after the run is over.
        auto run = std::make_unique<QObject>();

        // Plain pointers for the connections; the unique_ptrs above remain the owners and are
        // reset only after the thread has finished.
        AddWorker* w = worker.get();
        QThread* t = thread.get();
        connect(t, &QThread::started, w, &AddWorker::add_items);
        connect(w, &AddWorker::progress_updated, run.get(),
                [window](double progress, const QString& text) { emit window->progress_updated(progress, text); });
        // `run` lives on the GUI thread while the worker emits from its own, so each record
        // arrives as a queued event and the item is created where the model may be changed.
        connect(w, &AddWorker::item_added, run.get(),
                [this, target_item](const AddItemRecord& record) { _create_and_add_item(target_item, record); });
        connect(w, &AddWorker::add_completed, window, &QDialog::accept);
        connect(w, &AddWorker::add_error, run.get(),
                [this](const QString& text) { prompts().warning(main_window, "Warning", text); });
        // Direct, so cancel() runs at once on the GUI thread. A queued call would need the worker
        // thread's event loop, which is busy for as long as add_items runs.
        connect(
            window, &ProgressWindow::operation_cancelled, w, [w] { w->cancel(); }, Qt::DirectConnection);
        connect(w, &AddWorker::add_completed, t, &QThread::quit);
        connect(w, &AddWorker::add_error, t, &QThread::quit);
        connect(window, &ProgressWindow::operation_cancelled, t, &QThread::quit);
        // The worker's loop has ended. Without a completion (a failure of the
        // whole run, already reported) nobody should have to cancel a window
        // that waits for nothing; after a completion this changes nothing.
        connect(t, &QThread::finished, run.get(), [window] { window->reject(); });
        _register_run(
            t, [w] { w->cancel(); }, window);

        thread->start();
        window->start();
        const int result = window->exec();

        // Also covers a window that closed without emitting operation_cancelled; otherwise the
        // wait below could last until the worker had gone through its whole list.
        if (result != QDialog::Accepted)
            w->cancel();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        thread->quit();
        // Blocks the GUI thread until the worker's thread is done. From here on no new record can
        // be sent, which is what makes the final delivery below complete.
        thread->wait();
        QApplication::restoreOverrideCursor();
        // The records the worker sent before it stopped still become items.
        QCoreApplication::sendPostedEvents(run.get(), QEvent::MetaCall);
        _unregister_run(t);
        // The order matters: the receiver goes first so that nothing more is delivered, then the
        // worker, whose thread has stopped, then the thread, which must not be destroyed while
        // running. The window goes last because the lambdas on `run` and the thread's connections
        // point to it.
        run.reset();
        worker.reset();
        thread.reset();
        window_owner.reset();

        // Only now have all records been delivered, so an item still without a parent after this
        // final pass will not get one.
        const int added = _end_batch();
        // A run that stopped early still changed the tree when it placed items.
        if (result == QDialog::Accepted || added > 0) {
            const QModelIndex target_index = form->treeView->model->indexFromItem(target_item);
            form->treeView->expand(target_index);
            form->listView->update_list_view_from_tree(target_index);
            set_changes_state(true);
        }
    } catch (...) {
        const QString error = current_error_text();
        _clear_pending_items();
        action_log().error(("Batch add operation failed: " + error).toStdString());
        prompts().critical(main_window, "Error", CommandErrorText::with_prefix("Add operation failed: ", error));
    }
}

// Places one record in one of three ways: directly under the target, under a folder already built
// in this batch, or in the queue when its parent is unknown. An exception is logged and costs only
// this item, not the batch.
void EventsHandler::_create_and_add_item(QStandardItem* parent_item, const AddItemRecord& item_dict)
{
    try {
        const QString& source_path = item_dict.source_path;
        const QString& target_path = item_dict.target_path;
        const QString& parent_path = item_dict.parent_path;
        ExtTreeView* tree = form->treeView;
        const QIcon icon = item_dict.is_dir ? tree->folder_icon() : tree->file_icon(QFileInfo(source_path));
        auto item = ItemBuilders::batch_added_entry(source_path, item_dict.is_dir, target_path, icon);

        // Taken before release() empties the unique_ptr, because the item is still needed for the
        // map once the tree owns it.
        QStandardItem* placed = item.get();
        // Compares the target's own path, not its key from an earlier batch. Where the two differ,
        // the first level is found in the map instead, where _begin_batch entered the target under
        // that key.
        if (parent_item && parent_item->data(ItemPathRole).toString() == parent_path) {
            action_log().debug(("Adding to current parent: " + parent_path).toStdString());
            parent_item->appendRow(item.release());
            _note_target_path(parent_item, target_path);
        } else if (QStandardItem* parent = _batch_items_by_target.value(parent_path, nullptr)) {
            const QString parent_key = parent->data(ItemTargetPathRole).toString();
            action_log().debug(("Found parent: " + parent_key).toStdString());
            // On a duplicate the new item is still owned by `item` and is deleted on return; it is
            // neither counted nor entered in the map.
            if (_holds_target_path(parent, target_path)) {
                action_log().warning(
                    ("Found duplicate item: " + target_path + " in parent: " + parent_key).toStdString());
                return;
            }
            parent->appendRow(item.release());
            _note_target_path(parent, target_path);
            action_log().debug(("Added item to found parent: " + target_path).toStdString());
        } else {
            action_log().debug(
                ("Parent not found, queueing item: " + target_path + " -> " + parent_path).toStdString());
            _queue_item_for_later(item.release(), parent_path);
            return;
        }
        _batch_added_count += 1;
        // The first item under a key keeps it, so children that arrive later gather under one
        // parent. Queued items find their parent through this entry too.
        if (!_batch_items_by_target.contains(target_path))
            _batch_items_by_target.insert(target_path, placed);
    } catch (...) {
        action_log().error(("Failed to create item: " + current_error_text()).toStdString());
        action_log().exception("Exception details:");
    }
}

QList<QStandardItem*> EventsHandler::_find_items_by_target_path(QStandardItem* parent_item, const QString& target_path)
{
    return ItemLookup::children_by_role(parent_item, ItemTargetPathRole, target_path);
}

// The parent's children are scanned once, at the first question; later answers come from the set.
// This avoids a scan per record in a large folder, but holds only while every append in a batch is
// followed by _note_target_path.
bool EventsHandler::_holds_target_path(QStandardItem* parent_item, const QString& target_path)
{
    auto known = _batch_child_targets.find(parent_item);
    if (known == _batch_child_targets.end()) {
        QSet<QString> targets;
        for (int row = 0; row < parent_item->rowCount(); ++row) {
            const QStandardItem* child = parent_item->child(row);
            // A row can have no item, and an item can lack the key; neither enters the set, so
            // such a child never counts as a duplicate.
            const QVariant target = child ? child->data(ItemTargetPathRole) : QVariant();
            if (target.isValid())
                targets.insert(target.toString());
        }
        known = _batch_child_targets.insert(parent_item, targets);
    }
    return known->contains(target_path);
}

void EventsHandler::_note_target_path(QStandardItem* parent_item, const QString& target_path)
{
    // Without a set there is nothing to update: the first scan will read the appended row from the
    // tree itself.
    if (auto known = _batch_child_targets.find(parent_item); known != _batch_child_targets.end())
        known->insert(target_path);
}

// Takes ownership of `item`. The timer and the model connection are made together on first use, so
// the connection exists once however many items are queued.
void EventsHandler::_queue_item_for_later(QStandardItem* item, const QString& parent_path)
{
    _pending_items.push_back(PendingItem{std::unique_ptr<QStandardItem>(item), parent_path, 0});
    if (!_process_timer) {
        // Parented, so it lives exactly as long as the handler.
        _process_timer = new QTimer(this);
        connect(_process_timer, &QTimer::timeout, this, &EventsHandler::_process_pending_items);
        // Queued items wait for parents in this tree; a tree that is cleared
        // or replaced takes their chance with it.
        connect(form->treeView->model.get(), &QAbstractItemModel::modelAboutToBeReset, this,
                &EventsHandler::_clear_pending_items);
    }
    // Starting an active timer would begin its 100 ms anew, and a steady stream of queued records
    // could then put off the sweep again and again.
    if (!_process_timer->isActive())
        _process_timer->start(100);
}

void EventsHandler::_process_pending_items()
{
    _place_pending_items(false);
}

// Tries to put queued items under parents that have appeared since. A timer tick makes one sweep
// and counts a failed attempt per item; the final pass repeats sweeps until one places nothing,
// then reports the rest as unplaced.
void EventsHandler::_place_pending_items(bool final_pass)
{
    bool placed_any = true;
    // Each further sweep needs a placement in the one before, so the loop ends. With "/a" known
    // and "/a/b/c", "/a/b" queued in that order, the first sweep places "/a/b" and the second
    // finds it as the parent of "/a/b/c".
    while (!_pending_items.empty() && placed_any) {
        placed_any = false;
        std::vector<PendingItem> remaining;
        for (PendingItem& pending : _pending_items) {
            const QString target_path = pending.item->data(ItemTargetPathRole).toString();
            if (QStandardItem* parent = _batch_items_by_target.value(pending.parent_path, nullptr)) {
                if (_holds_target_path(parent, target_path)) {
                    action_log().warning(("Skipping duplicate item: " + target_path).toStdString());
                    continue;
                }
                QStandardItem* item = pending.item.release();
                parent->appendRow(item);
                _note_target_path(parent, target_path);
                _batch_added_count += 1;
                if (!_batch_items_by_target.contains(target_path))
                    _batch_items_by_target.insert(target_path, item);
                placed_any = true;
                continue;
            }
            // The final pass sweeps again while it places anything, then gives up.
            if (final_pass || ++pending.attempts < MAX_PENDING_ATTEMPTS) {
                remaining.push_back(std::move(pending));
                continue;
            }
            action_log().warning(
                ("Parent never found, item not added: " + target_path + " -> " + pending.parent_path).toStdString());
            _unplaced_items << target_path;
        }
        // Whatever was not moved to `remaining` and not released to the tree, a duplicate or an
        // item given up, is deleted by this assignment.
        _pending_items = std::move(remaining);
        // Outside the final pass one sweep per tick is enough.
        if (!final_pass)
            break;
    }
    if (final_pass) {
        for (const PendingItem& pending : _pending_items) {
            const QString target_path = pending.item->data(ItemTargetPathRole).toString();
            action_log().warning(
                ("Parent never found, item not added: " + target_path + " -> " + pending.parent_path).toStdString());
            _unplaced_items << target_path;
        }
        _pending_items.clear();
    }
    // An empty queue needs no ticks; _queue_item_for_later starts the timer again when another
    // item has to wait.
    if (_pending_items.empty() && _process_timer)
        _process_timer->stop();
}

void EventsHandler::_report_unplaced_items()
{
    if (_unplaced_items.isEmpty())
        return;
    // Copied and emptied before the message is shown, so the same names are not reported a second
    // time.
    const QStringList names = _unplaced_items;
    _unplaced_items.clear();
    prompts().warning(main_window, "Warning",
                      "These items were not added, because their parent folder could not be added:\n\n" +
                          names.join('\n'));
}

void EventsHandler::_begin_batch(QStandardItem* target_item)
{
    _clear_pending_items();
    _batch_added_count = 0;
    // Uses the same function as the walk, so the key equals the parent path of the first-level
    // records exactly.
    _batch_items_by_target.insert(first_level_parent_path(target_item), target_item);
}

// The report has to come before the clearing, which also empties the list of unplaced names. The
// count includes items placed by the final pass.
int EventsHandler::_end_batch()
{
    _place_pending_items(true);
    _report_unplaced_items();
    const int added = _batch_added_count;
    _clear_pending_items();
    _batch_added_count = 0;
    return added;
}

// Deletes the items still queued and forgets the maps, whose pointers are not owned and would
// dangle once the tree is cleared. The added count is left alone; _begin_batch and _end_batch
// reset it.
void EventsHandler::_clear_pending_items()
{
    _pending_items.clear();
    if (_process_timer)
        _process_timer->stop();
    _batch_items_by_target.clear();
    _batch_child_targets.clear();
    _unplaced_items.clear();
}
