// The command handler's commands on the whole image: New, Properties, Open
// (direct road), the re-open after a save, Close, About and the manual.
#include "EventsHandler.h"

#include "AboutWindow.h"
#include "ActionLog.h"
#include "AnimatedToolBarButton.h"
#include "CommandErrorText.h"
#include "EntryCountCheck.h"
#include "ExIconProvider.h"
#include "ExtListView.h"
#include "ExtTreeView.h"
#include "FileIconCache.h"
#include "HelpWindow.h"
#include "ISOHandler.h"
#include "IsoInfoWindow.h"
#include "ItemBuilders.h"
#include "ItemRoles.h"
#include "ItemTips.h"
#include "LogSetup.h"
#include "Predefined.h"
#include "Ui_MainWindow.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>

namespace {

// QString holds UTF-16 while the handler takes std::string; toStdString gives UTF-8 whatever the
// locale, so names and paths outside ASCII survive the change.
std::string to_std(const QString& text)
{
    return text.toStdString();
}

// The last part of the path, for the status bar: "/data/disc.iso" gives "disc.iso". A path ending
// in a slash gives an empty string.
QString base_name(const QString& path)
{
    return QFileInfo(path).fileName();
}

// The five values the New and Properties windows hand to the handler.
void apply_window_values(ISOHandler& handler, const IsoInfoWindow& window)
{
    // The two texts are passed on as typed, without a trim or a length check here.
    handler.set_iso_info(IsoInfoUpdate{
        {"volume_identifier", IsoValue(to_std(window.volume_edit->text()))},
        {"publisher_identifier", IsoValue(to_std(window.publisher_edit->text()))},
        {"has_joliet", IsoValue(window.joliet_cb->isChecked())},
        {"has_udf", IsoValue(window.udf_cb->isChecked())},
        {"has_rock_ridge", IsoValue(window.rock_ridge_cb->isChecked())},
    });
    // The format list repeats the three flags set above, so both have to be changed together.
    // ISO9660 is always in it, which is why the window's iso9660_cb is not read here. With Joliet
    // and Rock Ridge ticked and UDF not, the list is ISO9660, JOLIET, ROCK_RIDGE.
    std::vector<ISOType> formats{ISOType::ISO9660};
    if (window.joliet_cb->isChecked())
        formats.push_back(ISOType::JOLIET);
    if (window.udf_cb->isChecked())
        formats.push_back(ISOType::UDF);
    if (window.rock_ridge_cb->isChecked())
        formats.push_back(ISOType::ROCK_RIDGE);
    handler.set_iso_formats(formats);
}

// The Apply handlers catch nothing of their own: their failures go where
// every uncaught error goes, and the event loop goes on.
template <class Fn>
void run_uncaught(Fn&& fn)
{
    // An exception must not travel out of a slot into Qt's event loop, so it ends here. What fn
    // had done before the throw stays done, and the steps after it are skipped.
    try {
        fn();
    } catch (...) {
        log_uncaught_exception();
    }
}

} // namespace

// ---- New ----

bool EventsHandler::_settle_unsaved_changes()
{
    // True tells the caller to go on, false to give up its command. Without changes nothing is
    // asked.
    if (!has_changes)
        return true;
    // Return means Yes: the key a person presses without reading leads to saving, never to discarding.
    const auto answer = prompts().question(main_window, "Unsaved Changes",
                                           "Current ISO file has unsaved changes.\nDo you want to save the changes?",
                                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    // No gives true without saving and without clearing has_changes: the edits stay in the editor
    // until the caller really replaces the image. Yes hands on the result of the save.
    if (answer == QMessageBox::Cancel)
        return false;
    // A save that was cancelled or failed must not lead to the edits being thrown away.
    return answer != QMessageBox::Yes || toolbar_save_click();
}

// The current image stays in place while the window is open; the replacement happens in the slot
// of the OK button. Closing the window in another way leaves the image and its edits as they were.
void EventsHandler::toolbar_create_click()
{
    _wait_for_workers();
    try {
        if (!_settle_unsaved_changes())
            return;
        auto* window = new IsoInfoWindow();
        // The window has no parent to delete it, so closing it has to. The slot below therefore
        // holds it through a QPointer, which turns null once the window is gone.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->volume_edit->setText("MY ISO FILE");
        window->publisher_edit->setText("BRACKWELL TECHNOLOGIES");
        window->iso9660_cb->setChecked(true);
        window->joliet_cb->setChecked(true);
        window->udf_cb->setChecked(true);
        window->rock_ridge_cb->setChecked(true);
        QPointer<IsoInfoWindow> guarded(window);
        connect(window->ok_button, &QPushButton::clicked, this, [this, guarded] {
            if (!guarded)
                return;
            run_uncaught([&] {
                // The outer function returned as soon as the window was shown, so a worker may be
                // running by the time OK is clicked. It is waited for again before the tree and
                // the handler are replaced.
                _wait_for_workers();
                ExtTreeView* tree = form->treeView;
                // Clearing the model deletes its items, the old root among them. The pointer is
                // set to null first, so that nothing reacting to the clear can follow it to a
                // deleted item.
                tree->root_item = nullptr;
                tree->model->clear();
                form->listView->model->clear();
                auto root = ItemBuilders::root_item(ItemBuilders::application_icon());
                // release() empties the unique_ptr and the model takes over ownership, so the
                // plain pointer is kept for the lines after it. The item's index becomes valid
                // once the item is in the model.
                QStandardItem* root_ptr = root.get();
                tree->root_item = root_ptr;
                tree->model->appendRow(root.release());
                tree->setCurrentIndex(root_ptr->index());
                tree->setFocus();
                // The new handler must be in place before the window's values are applied; the
                // other way round they would be written to the old image's handler and lost with
                // it.
                iso_handler = std::make_shared<ISOHandler>();
                apply_window_values(*iso_handler, *guarded);
                // An image made here has no file behind it yet. An unset path stands for that, and
                // the extract command then counts the image size as 0.
                current_iso_path.reset();
                set_changes_state(false);
                _update_statusbar("");
                _set_root_tip();
                form->closeButton->setEnabled(true);
                form->settingsButton->setEnabled(true);
                // Closing comes last: if a step above throws, the window stays open with what was
                // typed.
                guarded->close();
            });
        });
        window->setWindowModality(Qt::ApplicationModal);
        window->show();
    } catch (...) {
        prompts().critical(main_window, "Error",
                           CommandErrorText::with_prefix("Failed to create new ISO: ", current_error_text()));
    }
}

// ---- Properties ----

void EventsHandler::toolbar_settings_click()
{
    // Without an image there is nothing whose properties could be set.
    if (!_image_open())
        return;
    _wait_for_workers();
    try {
        auto* window = new IsoInfoWindow();
        window->setAttribute(Qt::WA_DeleteOnClose);
        // A reference into the current handler, used just to fill the fields before this function
        // returns. The slot below does not capture it.
        const IsoInfo& info = iso_handler->get_iso_info();
        // ISO 9660 pads its identifier fields with spaces, so the padding is taken off before the
        // text is shown for editing.
        window->volume_edit->setText(QString::fromStdString(info.volume_identifier).trimmed());
        window->publisher_edit->setText(QString::fromStdString(info.publisher_identifier).trimmed());
        window->iso9660_cb->setChecked(true);
        window->joliet_cb->setChecked(info.has_joliet);
        window->udf_cb->setChecked(info.has_udf);
        window->rock_ridge_cb->setChecked(info.has_rock_ridge);
        QPointer<IsoInfoWindow> guarded(window);
        connect(window->ok_button, &QPushButton::clicked, this, [this, guarded] {
            if (!guarded)
                return;
            run_uncaught([&] {
                // The handler is looked up at the click, not when the window was opened, so the
                // values go to whichever image is current then.
                _wait_for_workers();
                apply_window_values(*iso_handler, *guarded);
                // An image without a file yet, such as one fresh from New, has no name to show and
                // gets an empty text.
                _update_statusbar(current_iso_path && !current_iso_path->isEmpty() ? base_name(*current_iso_path)
                                                                                   : QString());
                _set_root_tip();
                // Every OK marks the image as changed, even when the values are the same as
                // before; they are not compared.
                set_changes_state(true);
                guarded->close();
            });
        });
        window->setWindowModality(Qt::ApplicationModal);
        window->show();
    } catch (...) {
        _report_command_error("Setup ISO properties failed: ");
    }
}

// ---- Open ----

void EventsHandler::toolbar_open_click()
{
    // The work is split into two try blocks: the first covers settling the edits and choosing a
    // file, the second reading it, so the log tells which stage failed.
    _wait_for_workers();
    QString file_path;
    try {
        if (!_settle_unsaved_changes())
            return;
        file_path = prompts().open_file_name(main_window, "Select ISO File", "", "ISO Files (*.iso)");
        // A cancelled dialog ends the command with the current image still open. If the unsaved
        // changes were answered with No, they are still there too.
        if (file_path.isEmpty())
            return;
    } catch (...) {
        const QString error = current_error_text();
        action_log().error(("Failed to open ISO file: " + error).toStdString());
        prompts().critical(main_window, "Error", CommandErrorText::with_prefix("Failed to open ISO file: ", error));
        return;
    }
    try {
        // Counted apart from the current handler: a file that cannot be read leaves the image alone.
        if (has_more_entries_than(to_std(file_path), static_cast<std::size_t>(BATCH_OPEN_THRESHOLD)))
            _handle_batch_open(file_path);
        else
            toolbar_open_click_sync(file_path);
        // Nothing of the image may go missing without a word.
        if (iso_handler && current_iso_path && *current_iso_path == file_path) {
            // Each message is empty when there is nothing to tell, so an ordinary image brings up
            // no prompt. The checks are independent and several prompts can follow one another.
            // The path comparison above keeps them from being shown for a different image than the
            // one just chosen.
            if (const std::string left_out = iso_handler->left_out_message(); !left_out.empty())
                prompts().warning(main_window, "Entries Left Out", QString::fromStdString(left_out), QMessageBox::Ok,
                                  QMessageBox::Ok);
            if (const std::string cut_short = iso_handler->short_image_message(); !cut_short.empty())
                prompts().warning(main_window, "Image Is Incomplete", QString::fromStdString(cut_short),
                                  QMessageBox::Ok, QMessageBox::Ok);
            if (const std::string udf = iso_handler->udf_passed_by_message(); !udf.empty())
                prompts().warning(main_window, QString::fromStdString(iso_handler->udf_passed_by_title()),
                                  QString::fromStdString(udf), QMessageBox::Ok, QMessageBox::Ok);
            if (const std::string boot = iso_handler->boot_records_message(); !boot.empty())
                prompts().warning(main_window, "Boot Records Not Read", QString::fromStdString(boot), QMessageBox::Ok,
                                  QMessageBox::Ok);
            if (const std::string rock_ridge = iso_handler->rock_ridge_passed_by_message(); !rock_ridge.empty())
                prompts().warning(main_window, "Rock Ridge Not Read", QString::fromStdString(rock_ridge),
                                  QMessageBox::Ok, QMessageBox::Ok);
            if (const std::string odd = iso_handler->odd_fields_message(); !odd.empty())
                prompts().warning(main_window, "Unusual Image", QString::fromStdString(odd), QMessageBox::Ok,
                                  QMessageBox::Ok);
        }
    } catch (...) {
        const QString error = current_error_text();
        action_log().error(("Failed to check ISO content: " + error).toStdString());
        prompts().critical(main_window, "Error", CommandErrorText::with_prefix("Failed to open ISO file: ", error));
    }
}

// Builds the handler and the item tree without attaching either to the editor. If reading or
// building throws, both are released on the way out and the caller has nothing to undo. Opening
// and re-opening after a save both rely on this.
std::pair<std::shared_ptr<ISOHandler>, std::unique_ptr<QStandardItem>> EventsHandler::_read_image(const QString& path)
{
    auto handler = std::make_shared<ISOHandler>();
    // Of the three results just the listing is used; it already holds the folders' contents as
    // nested nodes.
    const auto [listing, files, dirs] = handler->open_iso(to_std(path));
    auto root = ItemBuilders::root_item(ItemBuilders::application_icon());
    _add_iso_items(root.get(), listing);
    return {handler, std::move(root)};
}

// Takes ownership of a finished tree and hands it to the model. The list view is emptied as well,
// since its rows belong to the old tree; _show_root fills it again.
void EventsHandler::_install_tree(std::unique_ptr<QStandardItem> root)
{
    ExtTreeView* tree = form->treeView;
    tree->root_item = nullptr;
    tree->model->clear();
    form->listView->model->clear();
    // The address is taken before release(), after which the unique_ptr is null.
    QStandardItem* root_ptr = root.get();
    tree->model->appendRow(root.release());
    tree->root_item = root_ptr;
}

// The root must already be in the tree model, so _install_tree has to run first; for an item
// outside the model indexFromItem gives an invalid index.
void EventsHandler::_show_root(QStandardItem* root)
{
    ExtTreeView* tree = form->treeView;
    const QModelIndex index = tree->model->indexFromItem(root);
    tree->expand(index);
    tree->setCurrentIndex(index);
    tree->setFocus();
    // The list view is filled by an explicit call rather than by relying on the change of the
    // current index above.
    form->listView->update_list_view_from_tree(index);
}

void EventsHandler::toolbar_open_click_sync(const QString& file_path)
{
    // The image is read and its tree built before anything of the current
    // image is touched, so a failure leaves the editor as it was.
    auto [handler, root] = _read_image(file_path);
    // Done while the handler is still local, so a throw here also leaves the current image alone.
    // The next line is the first that changes the editor.
    handler->update_iso_formats();
    iso_handler = handler;
    // std::move leaves root null, so the pointer that _show_root needs is saved first.
    QStandardItem* root_ptr = root.get();
    _install_tree(std::move(root));
    _set_root_tip();
    _show_root(root_ptr);
    _update_statusbar(base_name(file_path));
    current_iso_path = file_path;
    set_changes_state(false);
    form->closeButton->setEnabled(true);
    form->settingsButton->setEnabled(true);
}

namespace {

// Builds depth first: a folder is filled before it is appended to its parent, in the order of the
// listing. For a folder DOCS with A.TXT, followed by B.TXT, A.TXT goes into DOCS, DOCS into the
// parent, then B.TXT. The root is not in a model yet, so no view is told of the single rows.
void add_listing(QStandardItem* parent_item, const std::vector<IsoListingNode>& items, const QIcon& folder_icon,
                 FileIconCache& file_icons)
{
    for (const IsoListingNode& node : items) {
        // The name is passed with its length, so the conversion does not depend on a terminating
        // zero.
        const QString name = QString::fromUtf8(node.name().data(), static_cast<qsizetype>(node.name().size()));
        const QString path = QString::fromStdString(node.path);
        std::unique_ptr<QStandardItem> item;
        if (node.is_dir) {
            item = ItemBuilders::read_entry(name, ITEM_KIND_FOLDER, path, folder_icon);
            add_listing(item.get(), node.children, folder_icon, file_icons);
        } else {
            item = ItemBuilders::read_entry(name, ITEM_KIND_FILE, path, file_icons.icon(name));
        }
        // The parent owns the item from here on; until then the unique_ptr frees a half-built
        // folder if something throws.
        parent_item->appendRow(item.release());
    }
}

} // namespace

void EventsHandler::_add_iso_items(QStandardItem* parent_item, const std::vector<IsoListingNode>& items)
{
    ExtTreeView* tree = form->treeView;
    // The cache lasts for this one image and is shared by all levels of the recursion, so A.TXT in
    // one folder and b.txt in another cost a single lookup. It refers to the tree's provider and
    // does not own it.
    FileIconCache file_icons(*tree->icon_provider);
    add_listing(parent_item, items, tree->style()->standardIcon(QStyle::SP_DirIcon), file_icons);
}

// Reads the saved file back as the current image, so that the tree shows entries as they now stand
// in the file. Returns false after reporting a failure; if the read itself failed, the old handler
// and tree are still in place.
bool EventsHandler::_reopen_saved_iso(const QString& iso_path)
{
    try {
        auto [handler, root] = _read_image(iso_path);
        // The format list stays the one the save used.
        handler->iso_formats = iso_handler->iso_formats;
        // The format list had to be copied before this line: afterwards iso_handler is the new
        // handler, and the save's list could no longer be reached through it. Unlike the ordinary
        // open, update_iso_formats is not called, as the copied list is the one to keep.
        iso_handler = handler;
        QStandardItem* root_ptr = root.get();
        _install_tree(std::move(root));
        _set_root_tip();
        _show_root(root_ptr);
        _update_statusbar(base_name(iso_path));
        current_iso_path = iso_path;
        set_changes_state(false);
        return true;
    } catch (...) {
        _report_command_error("Failed to reopen saved ISO: ");
        return false;
    }
}

// ---- Close ----

bool EventsHandler::_confirm_discard_changes()
{
    // No is the default button, so pressing Return without reading keeps the image. Saving is not
    // offered here, unlike in the question asked by New and Open.
    const auto answer = prompts().question(main_window, "Close ISO Image",
                                           "Are you sure you want to close the current ISO image?\n\n"
                                           "All unsaved changes will be permanently lost.\n"
                                           "Warning: This action cannot be undone.",
                                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

void EventsHandler::toolbar_close_click()
{
    _wait_for_workers();
    try {
        // The question comes up just for an image with changes; an unchanged one closes at once.
        if (has_changes && !_confirm_discard_changes())
            return;
        ExtTreeView* tree = form->treeView;
        // Set to null before the clear for the same reason as in New: the clear deletes the item
        // it points to.
        tree->root_item = nullptr;
        tree->model->clear();
        form->listView->model->clear();
        current_iso_path.reset();
        set_changes_state(false);
        _clear_statusbar();
        initialize_ui_states();
        // A fresh handler takes the old one's place instead of a null pointer, so code that goes
        // through iso_handler still finds an object. An extract run holds a shared pointer of its
        // own, so this assignment cannot delete the handler it reads from.
        iso_handler = std::make_shared<ISOHandler>();
        action_log().info("ISO file closed");
    } catch (...) {
        const QString error = current_error_text();
        const QString text = QString::fromUtf8("关闭 ISO 文件失败: ") + error;
        action_log().error(text.toStdString());
        _show_error("Close", "Failed to close ISO file:\n\n" + error +
                                 "\n\nPlease verify:\n- No operations are in progress\n- No files are being accessed");
        prompts().critical(main_window, "Error", text);
    }
}

// ---- About and manual ----

void EventsHandler::toolbar_about_click()
{
    try {
        auto* dialog = new AboutWindow(main_window);
        // exec_dialog runs while other events are handled, and the dialog could be deleted with
        // its parent meanwhile. The QPointer is then null and the deleteLater below is skipped.
        QPointer<AboutWindow> guarded(dialog);
        prompts().exec_dialog(dialog);
        // Nothing uses the dialog again; a manual opened from it stays open.
        if (guarded)
            guarded->deleteLater();
    } catch (...) {
        _report_command_error("Open the Window failed: ");
    }
}

void EventsHandler::toolbar_help_click()
{
    // show() returns at once, so the manual stays open beside the editor. The window comes from
    // get_instance and is not deleted here.
    HelpWindow::get_instance(main_window)->show();
}
