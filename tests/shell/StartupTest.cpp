#include "Startup.h"
#include "LogSetup.h"
#include "Predefined.h"
#include "RecordingProgramRunner.h"
#include "SingleInstanceManager.h"
#include "Socket.h"

#include <isolib/Version.h>

#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <iostream>
#include <sstream>

namespace {

using namespace std::chrono_literals;

std::string read_all(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int start_program()
{
    static char name[] = "tessel-vantor";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    return run_application(argc, argv);
}

} // namespace

// The start-up's exit codes before any window exists.
class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void acknowledging_instance_ends_new_start_with_0();
    void silent_peer_on_port_ends_new_start_with_1();
    void module_line_reports_the_library_version();
    void cleanupTestCase() { reset_logging_for_tests(); }

private:
    std::string log_text() const { return read_all(log_dir_ / "app.log"); }

    QTemporaryDir temp_;
    std::filesystem::path log_dir_;
};

void StartupTest::initTestCase()
{
    QVERIFY(temp_.isValid());
    reset_logging_for_tests();
    if (!LOG_USE_APP_DIR)
        qputenv("HOME", temp_.path().toLocal8Bit()); // macOS builds log under ~/Library/Logs
    // The start-up's own set-up then does nothing.
    const auto chosen = setup_logging_in(temp_.path().toStdString());
    QVERIFY(chosen);
    log_dir_ = *chosen;
}

void StartupTest::acknowledging_instance_ends_new_start_with_0()
{
    auto runner = std::make_unique<RecordingProgramRunner>();
    RecordingProgramRunner& record = *runner;
    SingleInstanceManager running(
        std::make_unique<WindowRaiser>(OSType::LINUX, std::make_unique<RecordingUser32>(), std::move(runner)));
    running.socket_lock = running.create_socket_lock();
    QVERIFY(running.socket_lock);
    QVERIFY(running.start_socket_listener());

    QCOMPARE(start_program(), 0);
    const std::string text = log_text();
    QVERIFY(text.find(" - __main__ - INFO - Activated existing instance\n") != std::string::npos);
    QVERIFY(text.find(" - __main__ - INFO - System: ") != std::string::npos);
    QCOMPARE(record.calls.size(), std::size_t(1)); // the running one was asked to raise
}

void StartupTest::silent_peer_on_port_ends_new_start_with_1()
{
    // Something else holds the port: it accepts connections (the kernel
    // queues them) but never answers.
    Socket other = Socket::create();
    other.set_reuse_address(); // the earlier case leaves connections in TIME_WAIT
    other.bind_and_listen("127.0.0.1", 65435, 4);

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(start_program(), 1);
    QVERIFY2(timer.elapsed() < 15000, "the wait for the running instance is bounded");
    const std::string text = log_text();
    QVERIFY(text.find(" - __main__.SingleInstanceManager - ERROR - Failed to activate existing instance: ") !=
            std::string::npos);
    QVERIFY(text.find(" - __main__ - WARNING - Failed to activate existing instance, starting new instance\n") !=
            std::string::npos);
    QVERIFY(text.find(" - __main__.SingleInstanceManager - ERROR - Socket creation failed: ") != std::string::npos);
    QVERIFY(text.find(" - __main__ - ERROR - Failed to create socket lock\n") != std::string::npos);
}

void StartupTest::module_line_reports_the_library_version()
{
    std::ostringstream captured;
    std::streambuf* previous = std::cout.rdbuf(captured.rdbuf());
    setup_module_paths();
    std::cout.rdbuf(previous);
    QCOMPARE(captured.str(),
             std::string("Import pycdlib modules successfully, version: ") + std::string(isolib::VERSION) + "\n");
}

QTEST_APPLESS_MAIN(StartupTest)
#include "StartupTest.moc"
