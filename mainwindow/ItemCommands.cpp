// The command handler's item commands that work on the tree directly: the
// target folder and sibling name rules, Add Files, Add Folder, Create Folder
// and Delete. The batch add and Extract live in files of their own.
#include "EventsHandler.h"

#include "ActionLog.h"
#include "CommandErrorText.h"
#include "EntryNames.h"
#include "ExtListView.h"
#include "ExtTreeView.h"
#include "ItemBuilders.h"
#include "ItemLookup.h"
#include "ItemRoles.h"
#include "ItemRows.h"
#include "LocalPath.h"
#include "LocalTreeWalk.h"
#include "Predefined.h"
#include "Ui_MainWindow.h"

#include <QItemSelectionModel>
#include <QSet>
#include <QStandardItem>
#include <QStandardItemModel>

#include <utility>

namespace {

// The name an entry gets in the tree: the last component of its path.
QString base_name(const QString& path)
{
    // ImageCommands.cpp has a base_name of its own, built on QFileInfo, which gives an empty name
    // for a path ending in a slash. The unnamed namespaces keep the two apart, so a change to one
    // does not reach the other.
    return LocalPath::last_component(LocalPath::normalize(path));
}

// Expands `target`, shows its children in the list and marks the image modified.
void show_target(EventsHandler& handler, QStandardItem* target)
{
    const QModelIndex index = handler.form->treeView->model->indexFromItem(target);
    handler.form->treeView->expand(index);
    // The list is rebuilt from the target, even if it was showing another folder before the add.
    handler.form->listView->update_list_view_from_tree(index);
    handler.set_changes_state(true);
}

} // namespace

// A selected file stands for the folder that holds it, a selected folder for itself, and no
// selection for the root. With "a.txt" selected inside "docs", new items go into "docs". The
// result can be null, so each caller tests it before use.
QStandardItem* EventsHandler::_target_folder() const
{
    ExtTreeView* tree = form->treeView;
    const QModelIndexList selected = tree->selectionModel()->selectedIndexes();
    if (!selected.isEmpty()) {
        // With several items selected, the first index alone decides.
        QStandardItem* item = tree->model->itemFromIndex(selected.first());
        if (item && item->data(ItemKindRole).toString() == ITEM_KIND_FILE)
            return item->parent();
        if (item)
            return item;
    }
    // root_item is null after Close, which is how a command learns that there is no tree to add
    // to.
    return tree->root_item;
}

bool EventsHandler::_check_name_exists(QStandardItem* parent_item, const QString& new_name)
{
    return ItemLookup::check_name_exists(parent_item, new_name);
}

// ---- Add Files and Add Folder ----

namespace {

// Shared by Add Files and Add Folder; Create Folder has a shorter text of its own.
void warn_no_target(EventsHandler& handler)
{
    handler.prompts().warning(handler.main_window, "No Target Selected",
                              "Please select a target folder for the new item.\n\n"
                              "You can select:\n- Any existing folder\n- The root folder");
}

void warn_name_exists(EventsHandler& handler, const QString& name)
{
    handler.prompts().warning(handler.main_window, "Warning",
                              "A file or directory with the name '" + name + "' already exists");
}

} // namespace

void EventsHandler::toolbar_addfile_click()
{
    _wait_for_workers();
    try {
        // The target is settled before the file dialog opens, so without one the user is told so
        // instead of choosing files in vain.
        QStandardItem* target = _target_folder();
        if (!target) {
            warn_no_target(*this);
            return;
        }
        const QStringList paths = prompts().open_file_names(main_window, "Select Files", "", "All Files (*.*)");
        if (paths.isEmpty())
            return;
        // Names equal but for case would collide in the image, whether the
        // other one is already in the folder or among the chosen files.
        QSet<QString> chosen;
        // All names are checked before the first file is added, so one clash refuses the whole
        // choice and leaves the tree unchanged. Choosing "x/Readme.txt" and "y/README.TXT" stops
        // at the second: its lower-case form "readme.txt" is already in the set.
        for (const QString& path : paths) {
            const QString name = base_name(path);
            if (_check_name_exists(target, name) || chosen.contains(name.toLower())) {
                warn_name_exists(*this, name);
                return;
            }
            chosen.insert(name.toLower());
        }
        // Exactly BATCH_ADD_THRESHOLD files still take the direct road; one more goes to the batch
        // add. The name checks above hold for both roads.
        if (paths.size() > BATCH_ADD_THRESHOLD) {
            _handle_batch_add(target, paths);
            return;
        }
        bool added = false;
        // add_to_tree stands to the left of the ||, so it is called for each path. With the
        // operands swapped, the first success would end the adding, because || skips its right
        // side once the left is true.
        for (const QString& path : paths)
            added = form->treeView->add_to_tree(target, path) || added;
        // Sockets, FIFOs and devices are left out; nothing added, nothing changed.
        if (added)
            show_target(*this, target);
    } catch (...) {
        _report_command_error("Failed to add files: ");
    }
}

void EventsHandler::toolbar_addfolder_click()
{
    _wait_for_workers();
    try {
        QStandardItem* target = _target_folder();
        if (!target) {
            warn_no_target(*this);
            return;
        }
        const QString folder =
            prompts().existing_directory(main_window, "Select Folder", "", QFileDialog::ShowDirsOnly);
        if (folder.isEmpty())
            return;
        // Only the name of the chosen folder can clash with the target's children; what lies
        // inside it ends up one level further down.
        const QString name = base_name(folder);
        if (_check_name_exists(target, name)) {
            warn_name_exists(*this, name);
            return;
        }
        // The folder itself counts as well, so one holding three files gives 4. Parts that cannot
        // be listed count as empty, so an unreadable subfolder does not stop the command here.
        if (LocalTreeWalk::count_entries(folder) > BATCH_ADD_THRESHOLD) {
            // The batch add takes a list of paths, so the folder is passed as a list of one.
            _handle_batch_add(target, QStringList{folder});
            return;
        }
        form->treeView->add_to_tree(target, folder);
        show_target(*this, target);
    } catch (...) {
        _report_command_error("Failed to add folders: ");
    }
}

// ---- Create Folder ----

void EventsHandler::toolbar_createfolder_click()
{
    _wait_for_workers();
    try {
        QStandardItem* target = _target_folder();
        if (!target) {
            prompts().warning(main_window, "Warning", "Please select a target folder");
            return;
        }
        bool ok = false;
        const QString name =
            prompts().text(main_window, "Create New Folder", "Enter folder name:", QLineEdit::Normal, "NewFolder", &ok);
        // A cancelled dialog and an accepted empty name both end the command without a message.
        if (!ok || name.isEmpty())
            return;
        // Only where a backslash separates paths is it refused; elsewhere it is
        // a character of a name, as in the names read from an image.
        const bool backslash_separates = entry_names::backslash_separates();
        // A name such as "a\b" is refused where the backslash separates paths and accepted
        // elsewhere; "a/b" is refused on all platforms, since the slash would split the entry's
        // path in two.
        if (name.contains('/') || (backslash_separates && name.contains('\\'))) {
            prompts().warning(main_window, "Invalid Folder Name",
                              QStringLiteral("Folder name cannot contain following characters:\n\n"
                                             "- Forward slash (/)\n") +
                                  (backslash_separates ? QStringLiteral("- Backslash (\\)\n") : QString()) +
                                  QStringLiteral("\nPlease enter a valid folder name."));
            return;
        }
        // "." and ".." name the folder itself and its parent in every path.
        if (name == "." || name == "..") {
            prompts().warning(main_window, "Invalid Folder Name",
                              "Folder name cannot be '" + name +
                                  "': it stands for a folder itself or its parent.\n\n"
                                  "Please enter a valid folder name.");
            return;
        }
        // Looked up in the target folder only, so the same name may still be used in another
        // folder.
        if (_check_name_exists(target, name)) {
            prompts().warning(main_window, "Duplicate Name",
                              "An item named '" + name +
                                  "' already exists in this location.\n\nPlease choose a different name.");
            return;
        }
        // The new item gets its path from the target's stored path and the entered name, which is
        // why the separators and the dot names have been refused by now.
        auto folder =
            ItemBuilders::created_folder(target->data(ItemPathRole).toString(), name, form->treeView->folder_icon());
        // The role is set while the item is still outside the model, so no view sees it without
        // this mark.
        folder->setData(true, ItemCreatedRole);
        // Read before release() empties `folder`; the log line at the end still needs the path.
        const QString path = folder->data(ItemPathRole).toString();
        target->appendRow(folder.release());
        const QModelIndex index = form->treeView->model->indexFromItem(target);
        form->treeView->expand(index);
        // An invalid index would stand for no folder, so the list is left as it is in that case,
        // while the new folder and the modified mark remain.
        if (index.isValid())
            form->listView->update_list_view_from_tree(index);
        set_changes_state(true);
        action_log().info(("Create folder successfully: " + path).toStdString());
    } catch (...) {
        _report_command_error("Create folder failed: ");
    }
}

// ---- Delete ----

void EventsHandler::toolbar_delete_click()
{
    _wait_for_workers();
    try {
        ExtTreeView* tree = form->treeView;
        ExtListView* list = form->listView;
        // Both selections are read before the first question. A selection in the list goes first,
        // and the tree's selection counts only when the list has none.
        const QModelIndexList list_selection = list->selectionModel()->selectedIndexes();
        const QModelIndexList tree_selection = tree->selectionModel()->selectedIndexes();

        if (!list_selection.isEmpty()) {
            // (text, kind) of each selected row: the rows are matched to the folder's children by these alone.
            QSet<std::pair<QString, QString>> records;
            for (const QModelIndex& index : list_selection) {
                if (const QStandardItem* item = list->model->itemFromIndex(index))
                    records.insert({item->text(), item->data(ItemKindRole).toString()});
            }
            // No selected index led to an item, so the command ends without asking.
            if (records.isEmpty())
                return;
            const auto answer = prompts().question(main_window, "Confirm Delete",
                                                   "Are you sure you want to delete the selected items?\n\n"
                                                   "This operation will remove the selected items from the ISO image.\n"
                                                   "Warning: This action cannot be undone.",
                                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer != QMessageBox::Yes)
                return;
            // The rows are the children of the folder the list was built
            // from, which need not be the tree's current item.
            const QModelIndex folder_index = list->shown_folder();
            QStandardItem* folder = tree->model->itemFromIndex(folder_index);
            QList<int> rows;
            // Rows are only collected here and removed afterwards, because removing one inside the
            // loop would shift those behind it and the next would be skipped. A null folder ends
            // the loop at once and leaves `rows` empty.
            for (int row = 0; folder && row < folder->rowCount(); ++row) {
                // The kind is part of the match, so selecting a file "docs" leaves a folder "docs"
                // beside it alone.
                if (const QStandardItem* child = folder->child(row);
                    child && records.contains({child->text(), child->data(ItemKindRole).toString()}))
                    rows.append(row);
            }
            ItemRows::remove_rows(folder, rows);
            // The list holds items of its own, so it is emptied and filled again from the folder
            // to show what is left.
            list->model->clear();
            if (folder)
                list->update_list_view_from_tree(tree->model->indexFromItem(folder));
            // If no child matched a selected row, nothing was removed and the image is not marked
            // as modified.
            if (!rows.isEmpty())
                set_changes_state(true);
            return;
        }

        if (tree_selection.isEmpty()) {
            prompts().information(main_window, "Notice", "Please select items to delete");
            return;
        }
        QStandardItem* item = tree->model->itemFromIndex(tree_selection.first());
        // The root cannot be deleted by this command; taking away the whole tree is what Close
        // does.
        if (!item || item == tree->root_item)
            return;
        const auto answer = prompts().question(main_window, "Confirm Delete",
                                               "Are you sure you want to delete '" + item->text() +
                                                   "'?\n\nThis will permanently delete the folder and all its "
                                                   "contents.\nWarning: This action cannot be undone.",
                                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
        // A top-level item has no parent item, and the code below needs one to remove the row and
        // to find a neighbour.
        QStandardItem* parent = item->parent();
        if (!parent)
            return;
        const int row = item->row();
        // The next selection is chosen while the row still exists. Of three children, deleting row
        // 0 or 1 picks the one after it, deleting row 2 picks row 1, and deleting an only child
        // picks the parent.
        QStandardItem* next = nullptr;
        if (row + 1 < parent->rowCount())
            next = parent->child(row + 1);
        else if (row > 0)
            next = parent->child(row - 1);
        else
            next = parent;
        // This deletes the item with everything below it, so `item` must not be used from here on;
        // `next` lies outside that branch and stays valid.
        parent->removeRow(row);
        // Asked for only after the removal, because the rows have moved: with row 1 deleted, the
        // item from row 2 now sits at row 1.
        const QModelIndex next_index = tree->model->indexFromItem(next);
        tree->setCurrentIndex(next_index);
        // A neighbour that is a folder shows its contents in the list. Otherwise the list is
        // emptied, so it does not go on showing entries of the deleted branch.
        if (next->data(ItemKindRole).toString() == ITEM_KIND_FOLDER)
            list->update_list_view_from_tree(next_index);
        else
            list->model->clear();
        set_changes_state(true);
    } catch (...) {
        // The text is fetched once and used twice, so the log and the dialog report the same error
        // under their own openings.
        const QString error = current_error_text();
        action_log().error(("Delete failed: " + error).toStdString());
        prompts().critical(main_window, "Error", CommandErrorText::with_prefix("Delete operation failed: ", error));
    }
}
