// The save command: Save over the opened file or Save As, the tree snapshot
// and the run of the save worker.
#include "EventsHandler.h"

#include "ActionLog.h"
#include "AnimatedToolBarButton.h"
#include "CommandErrorText.h"
#include "ExtTreeView.h"
#include "ISOHandler.h"
#include "ItemRoles.h"
#include "ProgressWindow.h"
#include "SaveWorker.h"
#include "Ui_MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardItem>
#include <QThread>

#include <atomic>
#include <filesystem>
#include <stdexcept>

#include "isolib/PyCdlib.h"

namespace {

QString base_name(const QString& path)
{
    return QFileInfo(path).fileName();
}

[[noreturn]] void rethrow_with(const QString& prefix)
{
    throw std::runtime_error((prefix + current_error_text()).toStdString());
}

void dump_node(const SaveTreeNode& node, int depth, std::string& out)
{
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + "{name: " + node.name + ", type: " + node.type +
           ", path: " + node.path + ", source: " + node.source + ", iso_path: " + node.iso_path + "}\n";
    for (const SaveTreeNode& child : node.children)
        dump_node(child, depth + 1, out);
}

std::string text_of(const QVariant& value)
{
    return value.isValid() ? value.toString().toStdString() : std::string();
}

} // namespace

bool EventsHandler::toolbar_save_click()
{
    // With no image made or opened this still asks for a name: the snapshot
    // then fails and says so, and nothing is written.
    _wait_for_workers();
    try {
        if (!current_iso_path || current_iso_path->isEmpty())
            return _save_new_iso();
        const int choice = prompts().choose(
            QMessageBox::Question, main_window, "Save Options",
            "Please choose how to save the ISO image:\n\n"
            "- Save: Overwrite the original ISO file\n"
            "- Save As: Create a new ISO file\n"
            "- Cancel: Return to editing\n\n"
            "Note: Saving large files may take several minutes.",
            {{"Save", QMessageBox::YesRole}, {"Save As...", QMessageBox::NoRole}, {"Cancel", QMessageBox::RejectRole}},
            1, 2);
        if (choice == 2)
            return false;
        if (choice == 1)
            return _save_as_new_iso();
        return _save_modified_iso(*current_iso_path);
    } catch (...) {
        const QString error_msg = QString::fromUtf8("保存ISO文件失败: ") + current_error_text();
        action_log().error(error_msg.toStdString());
        _show_error("Save", error_msg);
        return false;
    }
}

namespace {

// The name the user chose, completed with ".iso". Qt's dialog asked about
// replacing the name it returned; a completed name it never saw is asked
// about here, so no existing file is replaced without the user's word.
QString ask_save_name(EventsHandler& handler, const QString& title, bool* cancelled)
{
    *cancelled = false;
    QString name =
        handler.prompts().save_file_name(handler.main_window, title, "", "ISO files (*.iso);;All files (*.*)");
    if (name.isEmpty()) {
        *cancelled = true;
        return name;
    }
    if (!name.toLower().endsWith(".iso")) {
        name += ".iso";
        if (QFileInfo::exists(name)) {
            const auto answer =
                handler.prompts().question(handler.main_window, "Confirm Save As",
                                           QFileInfo(name).fileName() + " already exists.\nDo you want to replace it?",
                                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer != QMessageBox::Yes)
                *cancelled = true;
        }
    }
    return name;
}

} // namespace

bool EventsHandler::_save_new_iso()
{
    try {
        bool cancelled = false;
        const QString name = ask_save_name(*this, "Save ISO Image", &cancelled);
        if (cancelled)
            return false;
        return _save_iso(name);
    } catch (...) {
        rethrow_with(QString::fromUtf8("保存新ISO文件失败: "));
    }
}

bool EventsHandler::_save_as_new_iso()
{
    try {
        bool cancelled = false;
        const QString name = ask_save_name(*this, "Save ISO Image As", &cancelled);
        if (cancelled)
            return false;
        return _save_iso(name);
    } catch (...) {
        rethrow_with(QString::fromUtf8("另存为新文件失败: "));
    }
}

bool EventsHandler::_save_modified_iso(const QString& target_path)
{
    try {
        return _save_iso(target_path);
    } catch (...) {
        rethrow_with(QString::fromUtf8("保存修改后的ISO文件失败: "));
    }
}

bool EventsHandler::_has_boot_records() const
{
    return iso_handler && iso_handler->iso &&
           (iso_handler->iso->eltorito_boot_catalog != nullptr || !iso_handler->iso->boot_catalog_damaged().empty());
}

bool EventsHandler::_save_iso(const QString& save_path)
{
    try {
        SaveTreeNode tree_data = _collect_tree_data();
        std::string dump;
        dump_node(tree_data, 0, dump);
        action_log().debug("Tree data for saving: " + dump);

        // Files whose data the opened image does not hold (it was cut short) cannot be written.
        if (const std::string refusal = iso_handler->save_refusal(tree_data); !refusal.empty()) {
            action_log().warning(refusal);
            prompts().warning(main_window, "Cannot Save", QString::fromStdString(refusal), QMessageBox::Ok,
                              QMessageBox::Ok);
            return false;
        }

        // What the rebuilt image cannot carry (boot records, data outside the file tree,
        // links and the like, unusable names, entries of name spaces not shown): say so
        // before anything is replaced.
        if (const std::vector<std::string> losses = iso_handler->save_warnings(ISOHandler::NameSpaces::all, &tree_data);
            !losses.empty()) {
            QString text;
            for (const std::string& line : losses)
                text += QString::fromStdString(line) + "\n\n";
            const bool boot_only = losses.size() == 1 && _has_boot_records();
            const auto answer = prompts().warning(
                main_window, boot_only ? "Boot Records Will Be Lost" : "Content Will Be Lost",
                text + "Do you want to save anyway?", QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer != QMessageBox::Yes)
                return false;
        }

        SaveInfo info;
        info.output_file = save_path;
        info.tree_data = std::move(tree_data);
        info.formats = iso_handler->iso_formats;
        info.has_rr = iso_handler->has_rr;
        info.has_joliet = iso_handler->has_joliet;
        info.has_udf = iso_handler->has_udf;
        info.iso_info = iso_handler->get_iso_info();
        if (current_iso_path && !current_iso_path->isEmpty())
            info.original_iso = *current_iso_path;
        const std::optional<QString> original = info.original_iso;

        // The worker keeps using the handler until its thread ends; hold it until then.
        const std::shared_ptr<ISOHandler> handler = iso_handler;
        auto worker = std::make_unique<SaveWorker>(handler.get(), std::move(info));
        // Parented for modality; released when the run is over.
        auto window_owner = std::make_unique<ProgressWindow>("Saving ISO", main_window);
        ProgressWindow* window = window_owner.get();
        auto thread = std::make_unique<QThread>();
        worker->moveToThread(thread.get());
        save_worker = worker.get();
        save_thread = thread.get();

        // Receives this run's queued signals; destroying it drops any that
        // arrive after the run is over.
        auto run = std::make_unique<QObject>();
        // Set on the worker's thread the moment the file has been committed.
        auto written = std::make_shared<std::atomic_bool>(false);
        bool failed = false;

        SaveWorker* w = worker.get();
        QThread* t = thread.get();
        connect(t, &QThread::started, w, &SaveWorker::save);
        connect(w, &SaveWorker::progress_updated, run.get(), [window](double progress, const QString& message) {
            emit window->progress_updated(progress, message);
        });
        connect(w, &SaveWorker::save_completed, window, &QDialog::accept);
        connect(w, &SaveWorker::save_error, run.get(), [this, window, &failed](const QString& message) {
            failed = true;
            // The tree and its modified mark stay: the edit is all the person has.
            _show_error("Save", CommandErrorText::without_hints(message));
            window->reject();
        });
        connect(
            w, &SaveWorker::reopen_iso, w, [written](const QString&) { *written = true; }, Qt::DirectConnection);
        // The read-back runs while the progress window is still up, so a large
        // image does not leave a window that looks frozen.
        std::optional<bool> read_back;
        connect(w, &SaveWorker::reopen_iso, run.get(), [this, window, &read_back, &failed](const QString& path) {
            if (failed)
                return;
            emit window->progress_updated(100.0, QString::fromUtf8("Reading back the saved image\u2026"));
            QApplication::setOverrideCursor(Qt::WaitCursor);
            read_back = _reopen_saved_iso(path);
            QApplication::restoreOverrideCursor();
        });
        connect(
            window, &ProgressWindow::operation_cancelled, w, [w] { w->cancel(); }, Qt::DirectConnection);
        connect(w, &SaveWorker::save_completed, t, &QThread::quit);
        connect(w, &SaveWorker::save_error, t, &QThread::quit);
        connect(window, &ProgressWindow::operation_cancelled, t, &QThread::quit);
        _register_run(
            t, [w] { w->cancel(); }, window);

        thread->start();
        window->start();
        const int result = window->exec();

        // The window may close before the worker has ended (Cancel): until
        // the thread has finished, nothing else may touch the handler.
        if (result != QDialog::Accepted)
            w->cancel();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        thread->quit();
        thread->wait();
        QApplication::restoreOverrideCursor();
        _unregister_run(t);
        run.reset();
        save_worker = nullptr;
        save_thread = nullptr;
        worker.reset();
        thread.reset();
        window_owner.reset();

        if (!*written || failed)
            return false;

        const bool cancelled_late = result != QDialog::Accepted;
        if (!read_back) {
            // Cancelled before the read-back came round: read the file now.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            read_back = _reopen_saved_iso(save_path);
            QApplication::restoreOverrideCursor();
        }
        if (!*read_back) {
            // The file is written, but the tree still shows the edit, not the
            // written file: keep it marked as modified, and say what happened.
            set_changes_state(true);
            if (original && *original != save_path && QFileInfo::exists(*original)) {
                // Later saves and extractions read the image the tree came from.
                try {
                    const IsoInfo kept_info = iso_handler->get_iso_info();
                    const std::vector<ISOType> kept_formats = iso_handler->iso_formats;
                    auto reread = std::make_shared<ISOHandler>();
                    reread->open_iso(original->toStdString());
                    reread->set_iso_formats(kept_formats);
                    reread->set_iso_info(kept_info);
                    iso_handler = reread;
                } catch (...) {
                    action_log().error(("Failed to reread the original ISO: " + current_error_text()).toStdString());
                }
            } else {
                current_iso_path = save_path;
                _update_statusbar(base_name(save_path));
            }
            prompts().warning(main_window, "Saved With Problems",
                              "ISO image has been saved, but could not be read back.\n\nLocation: " + save_path +
                                  "\n\nThe editor still shows your edited tree, which remains marked as modified.");
            return true;
        }
        current_iso_path = save_path;
        set_changes_state(false);
        _update_statusbar(base_name(save_path));
        if (cancelled_late) {
            // The cancel came after the file had been replaced: it was saved.
            prompts().information(main_window, "Success",
                                  "The save had already completed when it was cancelled, so the ISO image has been "
                                  "saved.\n\nLocation: " +
                                      save_path + "\n\nNote: You can continue editing the ISO image.");
        } else {
            prompts().information(main_window, "Success",
                                  "ISO image has been saved successfully.\n\nLocation: " + save_path +
                                      "\n\nNote: You can continue editing the ISO image.");
        }
        return true;
    } catch (...) {
        const QString error = current_error_text();
        action_log().error(("Save ISO file failed: " + error).toStdString());
        // One box for one failure: the callers do not report it again.
        _show_error("Save", "Failed to save ISO file:\n\n" + error);
        return false;
    }
}

SaveTreeNode EventsHandler::_collect_tree_data()
{
    QStandardItem* root = form->treeView->root_item;
    if (!root)
        throw std::runtime_error("No image is open: there is no tree to save");
    std::function<SaveTreeNode(QStandardItem*, const QString&, bool)> collect_node =
        [&](QStandardItem* item, const QString& parent_path, bool is_root) {
            SaveTreeNode node;
            node.name = item->text().toStdString();
            QString iso_path;
            if (!is_root) {
                iso_path = parent_path.isEmpty() ? item->text() : parent_path + "/" + item->text();
                if (entry_names::backslash_separates())
                    iso_path.replace('\\', '/');
                if (!iso_path.startsWith('/'))
                    iso_path.prepend('/');
            }
            node.type = text_of(item->data(ItemKindRole));
            node.path = text_of(item->data(ItemPathRole));
            node.source = text_of(item->data(ItemOriginRole));
            node.iso_path = iso_path.toStdString();
            if (node.type == "folder") {
                for (int row = 0; row < item->rowCount(); ++row)
                    node.children.push_back(collect_node(item->child(row), iso_path, false));
            }
            return node;
        };
    return collect_node(root, QString(), true);
}

SaveTreeNode EventsHandler::_get_tree_data()
{
    try {
        QStandardItem* root = form->treeView->root_item;
        if (!root)
            throw std::runtime_error("No image is open: there is no tree to save");
        return _get_item_data(root);
    } catch (...) {
        rethrow_with("Failed to get tree data: ");
    }
}

SaveTreeNode EventsHandler::_get_item_data(QStandardItem* item, const QString& parent_path)
{
    try {
        SaveTreeNode node;
        node.name = item->text().toStdString();
        QString iso_path;
        if (item != form->treeView->root_item) {
            iso_path = parent_path.isEmpty() ? item->text() : parent_path + "/" + item->text();
            if (entry_names::backslash_separates())
                iso_path.replace('\\', '/');
            if (!iso_path.startsWith('/'))
                iso_path.prepend('/');
        }
        node.type = text_of(item->data(ItemKindRole));
        node.path = text_of(item->data(ItemPathRole));
        node.iso_path = iso_path.toStdString();
        if (node.type == "folder") {
            for (int row = 0; row < item->rowCount(); ++row)
                node.children.push_back(_get_item_data(item->child(row), iso_path));
        }
        return node;
    } catch (...) {
        rethrow_with("Failed to get item data: ");
    }
}

void EventsHandler::_copy_added_item(const QString& source_path, const QString& target_path, QStandardItem* item)
{
    namespace fs = std::filesystem;
    try {
        if (item->data(ItemKindRole).toString() == "folder") {
            fs::create_directories(fs::path(target_path.toStdString()));
            for (int row = 0; row < item->rowCount(); ++row) {
                QStandardItem* child = item->child(row);
                _copy_added_item(child->data(ItemPathRole).toString(), target_path + "/" + child->text(), child);
            }
        } else {
            const fs::path target(target_path.toStdString());
            if (target.has_parent_path())
                fs::create_directories(target.parent_path());
            fs::copy_file(fs::path(source_path.toStdString()), target, fs::copy_options::overwrite_existing);
            fs::last_write_time(target, fs::last_write_time(fs::path(source_path.toStdString())));
        }
    } catch (...) {
        throw std::runtime_error(
            ("Failed to copy " + source_path + " to " + target_path + ": " + current_error_text()).toStdString());
    }
}
