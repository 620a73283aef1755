/*
 * Runs the built program as two child processes and talks to the first over TCP port 65435 on the
 * loopback address. The port must be free at the start; the test then polls until the first
 * process accepts, sends it junk and a real request, and starts the second. That one must end by
 * itself while the first keeps running, and the log lines in their merged output show what each
 * did.
 */
#include "Socket.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using namespace std::chrono_literals;

QString program_path()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tessel-vantor");
}

// Opens a new connection for each request. A missing reply becomes a readable text, so the
// comparison with "ACK" fails and shows why.
std::string exchange(const std::string& request)
{
    Socket client = Socket::connect_to("127.0.0.1", 65435, 3s);
    client.send_all(request);
    std::optional<std::string> reply = client.receive_once(1024, 10s);
    return reply.value_or("<no answer>");
}

// Connects and drops the connection without sending anything, so the listening program must cope
// with empty connections too.
bool port_accepts()
{
    try {
        // Long enough for a SYN retransmit: a server-side TIME_WAIT left by an
        // earlier test can swallow the first one.
        Socket::connect_to("127.0.0.1", 65435, 3s);
        return true;
    } catch (const SocketError&) {
        return false;
    }
}

} // namespace

// The real program: the first start takes the port, a second one hands over.
class InstanceHandoverTest : public QObject {
    Q_OBJECT

private slots:
    void second_start_hands_over_and_exits_0();
};

void InstanceHandoverTest::second_start_hands_over_and_exits_0()
{
    QVERIFY2(!port_accepts(), "port 65435 is already taken on this machine");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home; // macOS builds log under ~/Library/Logs
    QVERIFY(home.isValid());
    env.insert("HOME", home.path());

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(program_path(), {});
    QVERIFY2(first.waitForStarted(10000), qPrintable(first.errorString()));
    QElapsedTimer waited;
    waited.start();
    // A single probe can block for up to 3 s, so the loop is bounded by the clock and not by a
    // number of tries.
    while (!port_accepts() && waited.elapsed() < 15000)
        QTest::qWait(100);
    QVERIFY2(waited.elapsed() < 15000, "the first start never took the port");

    // Junk does not cost the lock; the answer stays "ACK".
    Socket junk = Socket::connect_to("127.0.0.1", 65435, 3s);
    junk.send_all("GET / HTTP/1.0\r\n\r\n");
    junk.close();
    QCOMPARE(exchange("ACTIVATE"), std::string("ACK"));

    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(program_path(), {});
    QVERIFY(second.waitForFinished(20000));
    const QByteArray output = second.readAll();
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY2(output.contains(" - __main__ - INFO - Activated existing instance\n"), output.constData());
    QVERIFY(output.contains(" - __main__ - INFO - System: Linux "));

    // A takeover by the second process would also give exit code 0; the first one still running
    // rules that out.
    QCOMPARE(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished(5000);
    const QByteArray first_output = first.readAll();
    // Either outcome passes, since both show that the request reached the window code.
    QVERIFY2(first_output.contains("Failed to bring window to foreground") ||
                 first_output.contains("Successfully brought window to foreground"),
             first_output.constData());
}

QTEST_GUILESS_MAIN(InstanceHandoverTest)
#include "InstanceHandoverTest.moc"
