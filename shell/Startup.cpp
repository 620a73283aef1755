/*
 * Brings the process up in a fixed order: environment, logging, resources, single-instance lock,
 * then Qt and the main window. The lock is settled before QApplication exists, so a start that
 * hands over never creates a window. Failures inside run_guarded() are logged as application
 * errors, while those of loading the resources take the outer path with its own message; both give
 * exit code 1.
 */
#include "Startup.h"

#include "LogSetup.h"
#include "Logger.h"
#include "MyMainWindow.h"
#include "Predefined.h"
#include "Resources_rc.h"
#include "SingleInstanceManager.h"

#include <QApplication>
#include <QIcon>
#include <QPointer>
#include <QStyleFactory>
#include <QtGlobal>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sys/utsname.h>

#include <isolib/Version.h>

namespace {

void set_macos_environment()
{
    // Has no effect in builds for other platforms. The variables must be set before QApplication
    // is constructed, because Qt reads its settings from the environment as it starts.
    if constexpr (OS == OSType::MACOS) {
        qputenv("QT_LOGGING_RULES", "qt.tsm.debug=false;qt.imk.debug=false;qt.accessibility.debug=false");
        qputenv("QT_MAC_DISABLE_FOREGROUND_APPLICATION_TRANSFORM", "1");
        qputenv("OBJC_DISABLE_INITIALIZE_FORK_SAFETY", "YES");
    }
}

std::string system_line()
{
    utsname names{};
    if (::uname(&names) != 0)
        return "System: unknown unknown";
    return std::string("System: ") + names.sysname + " " + names.release;
}

// Raises the window on the GUI thread; the listener thread only queues it.
std::function<void()> queued_raise(MyMainWindow* window)
{
    // QPointer becomes null when the window is destroyed, which a plain pointer would not show.
    QPointer<MyMainWindow> target(window);
    return [target] {
        QMetaObject::invokeMethod(
            qApp,
            [target] {
                // The queued call may run after the window has gone. Both the test and the
                // window's destruction happen on the GUI thread, so the window cannot vanish
                // between test and use.
                if (!target)
                    return;
                if (target->isMinimized())
                    target->showNormal();
                target->raise();
                target->activateWindow();
            },
            Qt::QueuedConnection);
    };
}

int run_guarded(int& argc, char** argv, Logger& logger)
{
    // Steps that decide whether this process runs at all.
    logger.info(std::string("Qt runtime version: ") + qVersion());
    logger.info(system_line());

    // Declared before the application and the window, so it is destroyed after them; its listener
    // can still be running while they are torn down.
    SingleInstanceManager instance_manager;
    if (instance_manager.check_instance_running()) {
        if (instance_manager.activate_existing_instance()) {
            logger.info("Activated existing instance");
            return 0;
        }
        // Falls through to the lock, which decides: if the other process still holds the port, the
        // bind fails and this start ends with 1.
        logger.warning("Failed to activate existing instance, starting new instance");
    }
    instance_manager.socket_lock = instance_manager.create_socket_lock();
    if (!instance_manager.socket_lock) {
        logger.error("Failed to create socket lock");
        return 1;
    }
    if (!instance_manager.start_socket_listener()) {
        logger.error("Failed to start socket listener");
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QIcon app_icon(QStringLiteral(":/icons/main_icon"));
    QApplication::setWindowIcon(app_icon);
    QApplication::setApplicationName(QString::fromUtf8(MAIN_TITLE.data(), qsizetype(MAIN_TITLE.size())));
    QApplication::setOrganizationName(QString::fromUtf8(ORGANIZATION.data(), qsizetype(ORGANIZATION.size())));

    MyMainWindow window;
    window.setWindowIcon(app_icon);
    window.show();
    // Until this point an activation request is answered through the raiser alone, because the
    // window did not exist yet.
    instance_manager.set_raise_request(queued_raise(&window));
    const int exit_code = QApplication::exec();
    // Done while the window and the application still exist. The call waits for a request in
    // progress, and afterwards the listener no longer posts to the GUI thread.
    instance_manager.set_raise_request({});
    return exit_code;
}

} // namespace

void setup_module_paths()
{
    // The ISO library is part of the program: there is nothing to search for,
    // but the load's line still reports the library's version.
    const std::string version(isolib::VERSION);
    std::cout << "Import pycdlib modules successfully, version: " << (version.empty() ? "未知" : version)
              << std::endl;
}

int run_application(int& argc, char** argv)
{
    (void)VERSION; // the settings are fixed from here on
    set_macos_environment();
    setup_module_paths();
    setup_logging();
    Logger& logger = get_logger("__main__");

    try {
        load_resources_rc();
        try {
            // The inner handler catches everything, including exceptions not derived from
            // std::exception, so the outer one is left with load_resources_rc() and failures of
            // the logging call itself.
            return run_guarded(argc, argv, logger);
        } catch (...) {
            logger.exception("Application error");
            return 1;
        }
    } catch (const std::exception& e) {
        const std::string error_msg = std::string("Import module failed: ") + e.what();
        try {
            get_logger("__main__").exception(error_msg);
        } catch (...) {
            // Last resort when logging fails as well: the message replaces the file's old content
            // in the current working directory and also goes to standard error.
            std::ofstream out("import_error.log", std::ios::binary | std::ios::trunc);
            out << error_msg;
            out.close();
            std::cerr << error_msg << '\n';
        }
        return 1;
    }
}
