/*
 * Carries the shared base under the window's commands: button and title state, error boxes, the
 * temp directory, the status bar and the list of background runs. The tree's root item decides
 * whether an image counts as open, and the button updates follow from it and from the current
 * selections. Long operations register their thread with a stop callback; commands wait on that
 * list before they touch the image, while closing the window or destroying the handler stops each
 * running entry and waits for it. Messages go through a replaceable prompt service, and errors
 * reported from a catch block are logged as well.
 */
#include "EventsHandler.h"

#include "ActionLog.h"
#include "AnimatedToolBarButton.h"
#include "CommandErrorText.h"
#include "ExtListView.h"
#include "ExtTreeView.h"
#include "ISOHandler.h"
#include "ItemRoles.h"
#include "QtPromptService.h"
#include "Ui_MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <random>

EventsHandler::EventsHandler(QMainWindow* main_window_, Ui_MainWindow* form_)
    : QObject(main_window_), main_window(main_window_), form(form_), iso_handler(std::make_shared<ISOHandler>()),
      prompt_service_(std::make_unique<QtPromptService>())
{
    // Closing the window while a worker runs must stop it and wait for it.
    main_window->installEventFilter(this);
}

EventsHandler::~EventsHandler()
{
    // Workers stop first, so no registered thread is still running when the temp directory is
    // removed.
    _stop_workers();
    _cleanup_temp_dir();
}

// Destroys the previous service, so a reference taken earlier from prompts() must not be kept
// across this call. The new one must not be null: prompts() dereferences it unchecked.
void EventsHandler::set_prompt_service(std::unique_ptr<PromptService> service)
{
    prompt_service_ = std::move(service);
}

bool EventsHandler::_image_open() const
{
    return form->treeView && form->treeView->root_item != nullptr;
}

// ---- core ----

void EventsHandler::initialize_ui_states()
{
    form->saveButton->setEnabled(false);
    form->closeButton->setEnabled(false);
    form->extractButton->setEnabled(false);
    form->addfileButton->setEnabled(false);
    form->addfolderButton->setEnabled(false);
    form->createfolderButton->setEnabled(false);
    form->deleteButton->setEnabled(false);
    form->settingsButton->setEnabled(false);
}

// Without an open image this returns early and leaves the buttons as they were; it does not
// disable them. Save is left alone here because it follows set_changes_state.
void EventsHandler::update_button_states()
{
    ExtTreeView* tree = form->treeView;
    if (!tree->root_item)
        return;
    form->settingsButton->setEnabled(true);
    const QModelIndexList tree_selection = tree->selectionModel()->selectedIndexes();
    const QModelIndexList list_selection = form->listView->selectionModel()->selectedIndexes();
    bool can_delete = false;
    // A list selection outranks the tree's. With only the root selected in the tree, Delete is off
    // but Extract is on; selecting a list row as well turns Delete on.
    if (!list_selection.isEmpty())
        can_delete = true;
    else if (!tree_selection.isEmpty())
        can_delete = tree->model->itemFromIndex(tree_selection.first()) != tree->root_item;
    form->deleteButton->setEnabled(can_delete);
    form->extractButton->setEnabled(!list_selection.isEmpty() || !tree_selection.isEmpty());
    form->addfileButton->setEnabled(true);
    form->addfolderButton->setEnabled(true);
    form->createfolderButton->setEnabled(true);
}

// Keeps the flag, the Save button and the title's marker in step. Repeated calls with the same
// value are harmless: "a.iso" becomes "a.iso *" once, and clearing cuts the two added characters
// again (7 - 2 = 5).
void EventsHandler::set_changes_state(bool has_changes_now)
{
    has_changes = has_changes_now;
    form->saveButton->setEnabled(has_changes_now);
    const QString title = main_window->windowTitle();
    if (has_changes_now && !title.endsWith('*'))
        main_window->setWindowTitle(title + " *");
    else if (!has_changes_now && title.endsWith('*'))
        main_window->setWindowTitle(title.left(title.size() - 2));
}

void EventsHandler::_report_command_error(const QString& prefix)
{
    const QString text = CommandErrorText::with_prefix(prefix, current_error_text());
    action_log().error(text.toStdString());
    prompts().critical(main_window, "Error", text);
}

// The box always ends with its own hint list, so a message that already carries one should go
// through CommandErrorText::without_hints first.
void EventsHandler::_show_error(const QString& title, const QString& message)
{
    prompts().critical(main_window, "Operation Failed - " + title,
                       "An error occurred during the operation:\n"
                       "\n"
                       "Error details: " +
                           message +
                           "\n"
                           "\n"
                           "Possible solutions:\n"
                           "- Check file permissions\n"
                           "- Ensure enough disk space\n"
                           "- Close any applications using the files\n"
                           "- Verify source files exist and are readable\n"
                           "- Check the application log for details");
}

QString EventsHandler::_create_temp_dir()
{
    // Only one temp directory is tracked at a time, so the earlier one is removed before its path
    // is overwritten.
    if (temp_dir)
        _cleanup_temp_dir();
    QTemporaryDir dir(QDir::tempPath() + "/kestr_XXXXXX");
    if (!dir.isValid())
        throw std::runtime_error("Create temp directory failed: " + dir.errorString().toStdString());
    // The local QTemporaryDir would delete the directory when it goes out of scope. With that
    // turned off, removal is left to _cleanup_temp_dir.
    dir.setAutoRemove(false);
    temp_dir = dir.path();
    action_log().info("Create temp directory: " + temp_dir->toStdString());
    return *temp_dir;
}

void EventsHandler::_cleanup_temp_dir()
{
    if (!temp_dir)
        return;
    const std::filesystem::path path(temp_dir->toStdString());
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return;
    // The error_code overload reports a failed removal through `ec` instead of throwing, so it
    // ends up in the log.
    std::filesystem::remove_all(path, ec);
    if (ec)
        action_log().error("Cleanup temp directory failed: " + ec.message());
    else
        action_log().info("Cleanup temp directory");
    temp_dir.reset();
}

// ---- status bar and root tool tip ----

namespace {

// ISO 9660 pads its identifier fields with spaces to a fixed width; without trimming, a blank
// field would not test as empty.
QString trimmed(const std::string& text)
{
    return QString::fromStdString(text).trimmed();
}

QStringList format_names(const IsoInfo& info)
{
    QStringList names;
    if (info.has_iso9660)
        names << "ISO9660";
    if (info.has_joliet)
        names << "Joliet";
    if (info.has_udf)
        names << "UDF";
    if (info.has_rock_ridge)
        names << "Rock Ridge";
    return names;
}

} // namespace

void EventsHandler::_clear_statusbar()
{
    QStatusBar* bar = form->statusbar;
    bar->clearMessage();
    // findChildren returns a list of its own, so removing labels inside the loop does not disturb
    // the iteration.
    for (QLabel* label : bar->findChildren<QLabel*>()) {
        bar->removeWidget(label);
        // Nothing shows a removed label again; release it instead of keeping it hidden.
        label->deleteLater();
    }
}

void EventsHandler::_update_statusbar(const QString& iso_name)
{
    const IsoInfo& info = iso_handler->get_iso_info();
    const QStringList formats = format_names(info);
    _clear_statusbar();
    QStatusBar* bar = form->statusbar;

    auto* filename_label = new QLabel(iso_name);
    bar->addWidget(filename_label);

    QString volume = trimmed(info.volume_identifier);
    QString publisher = trimmed(info.publisher_identifier);
    auto* identifiers = new QLabel("Volume: " + (volume.isEmpty() ? QStringLiteral("N/A") : volume) +
                                   "  Publisher: " + (publisher.isEmpty() ? QStringLiteral("N/A") : publisher));
    identifiers->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Permanent widgets sit at the right and stay visible while a temporary message covers the
    // file name label.
    bar->addPermanentWidget(identifiers);

    auto* formats_label = new QLabel("Format: " + formats.join(", "));
    formats_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bar->addPermanentWidget(formats_label);
}

void EventsHandler::_show_notice(const QString& text)
{
    form->statusbar->showMessage(text, NOTICE_MILLISECONDS);
}

// Needs an open image and throws otherwise. Unlike the status bar, blank identifiers stay blank
// here rather than becoming "N/A".
void EventsHandler::_set_root_tip()
{
    const IsoInfo& info = iso_handler->get_iso_info();
    QStandardItem* root = form->treeView->root_item;
    if (!root)
        throw std::runtime_error("No image is open: the tree has no root item");
    root->setData("Volume Identifier: " + trimmed(info.volume_identifier) + "\nPublisher Identifier: " +
                      trimmed(info.publisher_identifier) + "\nFormats: " + format_names(info).join(", "),
                  ItemTipRole);
}

// ---- background runs ----

void EventsHandler::_register_run(QThread* thread, std::function<void()> stop, QDialog* window)
{
    runs_.push_back(BackgroundRun{thread, std::move(stop), window});
}

void EventsHandler::_unregister_run(QThread* thread)
{
    // Also sweeps out entries whose thread object has been deleted, since their QPointer has
    // turned null.
    std::erase_if(runs_, [thread](const BackgroundRun& run) { return run.thread.isNull() || run.thread == thread; });
}

bool EventsHandler::_has_running_worker() const
{
    // A thread that has finished but is still registered does not count as running.
    return std::any_of(runs_.begin(), runs_.end(),
                       [](const BackgroundRun& run) { return run.thread && run.thread->isRunning(); });
}

void EventsHandler::_wait_for_workers()
{
    if (!_has_running_worker())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Copy: a finished run may unregister itself while we wait.
    const std::vector<BackgroundRun> runs = runs_;
    for (const BackgroundRun& run : runs) {
        if (run.thread)
            run.thread->wait();
    }
    QApplication::restoreOverrideCursor();
}

// Works on a copy because a stop callback or a closing window may change the list. This blocks the
// GUI thread until each running thread has ended.
void EventsHandler::_stop_workers()
{
    const std::vector<BackgroundRun> runs = runs_;
    for (const BackgroundRun& run : runs) {
        if (!run.thread || !run.thread->isRunning())
            continue;
        // The stop request comes before the wait: quit() only ends the thread's event loop, which
        // cannot happen until the worker's current slot has returned.
        if (run.stop)
            run.stop();
        if (run.window)
            run.window->reject();
        run.thread->quit();
        run.thread->wait();
    }
}

bool EventsHandler::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != main_window || event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    // Closing the window must not throw away unsaved work without a word.
    if (has_changes && !_confirm_discard_changes()) {
        event->ignore();
        // Returning true keeps the event from the window's own close handling, and the ignored
        // event keeps the window open.
        return true;
    }
    if (_has_running_worker())
        _stop_workers();
    return QObject::eventFilter(watched, event);
}
