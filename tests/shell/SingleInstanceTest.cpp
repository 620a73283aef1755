#include "LogSetup.h"
#include "Predefined.h"
#include "RecordingProgramRunner.h"
#include "SingleInstanceManager.h"
#include "Socket.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <fstream>
#include <sstream>
#include <sys/socket.h>

namespace {

using namespace std::chrono_literals;

std::string read_all(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sends `request` to the lock port and returns what came back ("" when the
// listener closed without a reply).
std::string exchange(const std::string& request)
{
    Socket client = Socket::connect_to(SINGLE_INSTANCE_HOST, SINGLE_INSTANCE_PORT, 3s);
    if (!request.empty())
        client.send_all(request);
    try {
        std::optional<std::string> reply = client.receive_once(1024, 5s);
        if (!reply)
            throw std::runtime_error("listener kept the connection open");
        return *reply;
    } catch (const SocketError& e) {
        // Closing with unread request bytes resets the connection: no reply either.
        if (e.error_number() == ECONNRESET)
            return {};
        throw;
    }
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void listener_replies_ack_only_to_exact_activate_data();
    void listener_replies_ack_only_to_exact_activate();
    void probe_gets_nothing_and_listener_goes_on();
    void silent_peer_is_dropped_after_time_limit();
    void reset_peers_do_not_stop_listener();
    void failed_raise_still_acknowledged();
    void raise_request_is_handed_on_each_activation();
    void cleanupTestCase();

    void windows_raiser_data();
    void windows_raiser();
    void macos_raiser_runs_osascript_with_process_script();
    void linux_raiser_runs_wmctrl_data();
    void linux_raiser_runs_wmctrl();
    void linux_raiser_reports_missing_wmctrl();

private:
    std::string log_text() const { return read_all(log_dir_ / "app.log"); }

    QTemporaryDir temp_;
    std::filesystem::path log_dir_;
    RecordingProgramRunner* runner_ = nullptr;
    std::unique_ptr<SingleInstanceManager> running_;
    std::atomic<int> raise_requests_{0};
};

void SingleInstanceTest::initTestCase()
{
    QVERIFY(temp_.isValid());
    reset_logging_for_tests();
    if (!LOG_USE_APP_DIR)
        qputenv("HOME", temp_.path().toLocal8Bit()); // macOS builds log under ~/Library/Logs
    // The start-up's own set-up then does nothing.
    const auto chosen = setup_logging_in(temp_.path().toStdString());
    QVERIFY(chosen);
    log_dir_ = *chosen;

    auto runner = std::make_unique<RecordingProgramRunner>();
    runner_ = runner.get();
    running_ = std::make_unique<SingleInstanceManager>(
        std::make_unique<WindowRaiser>(OSType::LINUX, std::make_unique<RecordingUser32>(), std::move(runner)));
    running_->peer_timeout = 500ms;
    running_->set_raise_request([this] { ++raise_requests_; });

    QVERIFY2(!running_->check_instance_running(), "port 65435 is already taken on this machine");
    running_->socket_lock = running_->create_socket_lock();
    QVERIFY(running_->socket_lock);
    QVERIFY(running_->start_socket_listener());

    // A second lock on the same port is refused while the first listens.
    SingleInstanceManager second;
    QVERIFY(!second.create_socket_lock());
    QVERIFY(log_text().find("__main__.SingleInstanceManager - ERROR - Socket creation failed: ") != std::string::npos);
}

void SingleInstanceTest::listener_replies_ack_only_to_exact_activate_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("exact") << QByteArray("ACTIVATE") << QByteArray("ACK");
    QTest::newRow("line end") << QByteArray("ACTIVATE\n") << QByteArray();
    QTest::newRow("lower case") << QByteArray("activate") << QByteArray();
    QTest::newRow("twice") << QByteArray("ACTIVATEACTIVATE") << QByteArray();
    QTest::newRow("prefix") << QByteArray("ACTIV") << QByteArray();
    QTest::newRow("binary junk") << QByteArray("\x00\xff\x16\x03\x01junk", 9) << QByteArray();
    QTest::newRow("long junk") << QByteArray(4000, 'x') << QByteArray();
}

void SingleInstanceTest::listener_replies_ack_only_to_exact_activate()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QCOMPARE(QByteArray::fromStdString(exchange(request.toStdString())), reply);
    // Whatever came before, the next activation is served.
    QCOMPARE(exchange("ACTIVATE"), std::string("ACK"));
}

void SingleInstanceTest::probe_gets_nothing_and_listener_goes_on()
{
    SingleInstanceManager starting;
    QVERIFY(starting.check_instance_running());
    QVERIFY(starting.activate_existing_instance());
}

void SingleInstanceTest::silent_peer_is_dropped_after_time_limit()
{
    Socket silent = Socket::connect_to(SINGLE_INSTANCE_HOST, SINGLE_INSTANCE_PORT, 3s);
    QElapsedTimer timer;
    timer.start();
    std::optional<std::string> reply = silent.receive_once(1024, 5s);
    QVERIFY2(reply, "listener kept a silent peer for good");
    QCOMPARE(*reply, std::string());
    QVERIFY(timer.elapsed() >= 300);
    QCOMPARE(exchange("ACTIVATE"), std::string("ACK"));
}

void SingleInstanceTest::reset_peers_do_not_stop_listener()
{
    const linger abort_on_close{1, 0};
    {
        // Reset before sending anything.
        Socket peer = Socket::connect_to(SINGLE_INSTANCE_HOST, SINGLE_INSTANCE_PORT, 3s);
        ::setsockopt(peer.fd(), SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    }
    {
        // Ask, then reset before the reply can be read.
        Socket peer = Socket::connect_to(SINGLE_INSTANCE_HOST, SINGLE_INSTANCE_PORT, 3s);
        peer.send_all("ACTIVATE");
        ::setsockopt(peer.fd(), SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    }
    QCOMPARE(exchange("ACTIVATE"), std::string("ACK"));
    QVERIFY(log_text().find("Socket listener error") == std::string::npos);
}

void SingleInstanceTest::failed_raise_still_acknowledged()
{
    runner_->exit_status = 1; // wmctrl found no window
    QCOMPARE(exchange("ACTIVATE"), std::string("ACK"));
    runner_->exit_status = 0;
    QCOMPARE(exchange("ACTIVATE"), std::string("ACK"));
    runner_->cannot_start = true; // wmctrl not installed
    QCOMPARE(exchange("ACTIVATE"), std::string("ACK"));
    runner_->cannot_start = false;
    QCOMPARE(exchange("ACTIVATE"), std::string("ACK"));
    const std::string text = log_text();
    QVERIFY(text.find(" - __main__.SingleInstanceManager - WARNING - Cannot raise window: cannot run wmctrl: ") !=
            std::string::npos);
    QVERIFY(text.find(" - __main__.SingleInstanceManager - WARNING - Failed to bring window to foreground\n") !=
            std::string::npos);
    QVERIFY(text.find(" - __main__.SingleInstanceManager - INFO - Successfully brought window to foreground\n") !=
            std::string::npos);
}

void SingleInstanceTest::raise_request_is_handed_on_each_activation()
{
    const int before = raise_requests_;
    QCOMPARE(exchange("ACTIVATE"), std::string("ACK"));
    QCOMPARE(exchange("junk"), std::string());
    QCOMPARE(raise_requests_.load(), before + 1);
    QCOMPARE(runner_->calls.back(), (std::vector<std::string>{"wmctrl", "-xa", "Tessel Vantor"}));
}

void SingleInstanceTest::cleanupTestCase()
{
    running_.reset(); // stops and joins the listener
    SingleInstanceManager after;
    QVERIFY(!after.check_instance_running());
    reset_logging_for_tests();
}

void SingleInstanceTest::windows_raiser_data()
{
    QTest::addColumn<QString>("window_title");
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<bool>("raised");
    QTest::addColumn<QStringList>("calls");
    const QString find = QStringLiteral("FindWindowW(null, Tessel Vantor %1)").arg(QString::fromStdString(VERSION));
    QTest::newRow("shown") << QStringLiteral("Tessel Vantor %1").arg(QString::fromStdString(VERSION)) << false << true
                           << QStringList{find, "IsIconic", "SetForegroundWindow", "BringWindowToTop"};
    QTest::newRow("minimised") << QStringLiteral("Tessel Vantor %1").arg(QString::fromStdString(VERSION)) << true
                               << true
                               << QStringList{find, "IsIconic", "ShowWindow(9)", "SetForegroundWindow",
                                              "BringWindowToTop"};
    QTest::newRow("unsaved mark") << QStringLiteral("Tessel Vantor %1 *").arg(QString::fromStdString(VERSION)) << false
                                  << false << QStringList{find};
    QTest::newRow("no window") << QString() << false << false << QStringList{find};
}

void SingleInstanceTest::windows_raiser()
{
    QFETCH(QString, window_title);
    QFETCH(bool, minimised);
    QFETCH(bool, raised);
    QFETCH(QStringList, calls);
    auto user32 = std::make_unique<RecordingUser32>();
    RecordingUser32& record = *user32;
    if (!window_title.isEmpty())
        record.window_titles.push_back(window_title.toStdWString());
    record.minimised = minimised;
    WindowRaiser raiser(OSType::WIN32, std::move(user32), std::make_unique<RecordingProgramRunner>());
    QCOMPARE(raiser.bring_to_front(), raised);
    QStringList made;
    for (const auto& call : record.calls)
        made << QString::fromStdString(call);
    QCOMPARE(made, calls);
}

void SingleInstanceTest::macos_raiser_runs_osascript_with_process_script()
{
    auto runner = std::make_unique<RecordingProgramRunner>();
    RecordingProgramRunner& record = *runner;
    record.exit_status = 1; // its status is not read
    WindowRaiser raiser(OSType::MACOS, std::make_unique<RecordingUser32>(), std::move(runner));
    QVERIFY(raiser.bring_to_front());
    QCOMPARE(record.calls.size(), std::size_t(1));
    const std::string script = "\n                tell application \"System Events\"\n"
                               "                    set frontmost of the first process whose unix id is " +
                               std::to_string(::getpid()) + " to true\n                end tell\n                ";
    QCOMPARE(record.calls[0], (std::vector<std::string>{"osascript", "-e", script}));
}

void SingleInstanceTest::linux_raiser_runs_wmctrl_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("raised");
    QTest::newRow("found") << 0 << true;
    QTest::newRow("no window") << 1 << false;
    QTest::newRow("stopped after time limit") << -1 << false;
}

void SingleInstanceTest::linux_raiser_runs_wmctrl()
{
    QFETCH(int, status);
    QFETCH(bool, raised);
    auto runner = std::make_unique<RecordingProgramRunner>();
    RecordingProgramRunner& record = *runner;
    record.exit_status = status;
    WindowRaiser raiser(OSType::LINUX, std::make_unique<RecordingUser32>(), std::move(runner));
    QCOMPARE(raiser.bring_to_front(), raised);
    QCOMPARE(record.calls.at(0), (std::vector<std::string>{"wmctrl", "-xa", "Tessel Vantor"}));
}

void SingleInstanceTest::linux_raiser_reports_missing_wmctrl()
{
    auto runner = std::make_unique<RecordingProgramRunner>();
    runner->cannot_start = true;
    WindowRaiser raiser(OSType::LINUX, std::make_unique<RecordingUser32>(), std::move(runner));
    QVERIFY_THROWS_EXCEPTION(std::system_error, raiser.bring_to_front());
    // The real runner: a program that is not installed cannot be started.
    ProgramRunner real;
    QVERIFY_THROWS_EXCEPTION(std::system_error, real.run("tv-no-such-program", {}));
    QCOMPARE(real.run("sh", {"-c", "exit 3"}), 3);
    real.time_limit = 200ms;
    QCOMPARE(real.run("sleep", {"5"}), -1);
}

QTEST_APPLESS_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
