// The update check against a loopback HTTP server: a newer version shows the update tab with its
// label and notes, anything else hides it; a server that never answers times out without freezing
// the window. The processor meter shows a figure.
#include "platform/settingsstore.h"
#include "platform/startupstate.h"
#include "testenv.h"
#include "window/convertform.h"
#include "window/cpumeter.h"
#include "window/updatecheck.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

namespace
{

// A one-page HTTP server on the loopback: every request gets the body (or no answer at all).
class VersionServer : public QObject
{
public:
    explicit VersionServer(QByteArray body, bool answer = true) : m_body(std::move(body)), m_answer(answer)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (!m_answer || !m_request.contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                  QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" +
                                  m_body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/site/").arg(m_server.serverPort()); }
    const QByteArray &request() const { return m_request; }

private:
    QTcpServer m_server;
    QByteArray m_body;
    bool m_answer;
    QByteArray m_request;
};

class UpdateCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initStartupState();
        QFile::remove(hiveFilePath(Hive::LocalMachine));
    }

    // Starts the window with the update source set and waits for the check to end.
    void startWith(const QString &base, int timeoutMs = UpdateCheck::kTimeoutMs)
    {
        RegistryKey key;
        ASSERT_TRUE(key.open(Hive::LocalMachine, QString::fromLatin1(kQuillmoorKey),
                             RegistryKey::Access::Full, true));
        ASSERT_TRUE(key.writeText(QStringLiteral("UpdateBaseUrl"), base));
        form = std::make_unique<TConvertForm>();
        form->updateCheck().setTimeout(timeoutMs);
        ASSERT_TRUE(qmtest::waitFor(
            [&] { return form->updateCheck().started() && !form->updateCheck().running(); }, 20s));
    }
    bool updateTabShown() const
    {
        return form->ui().P2->isTabVisible(form->ui().P2->indexOf(form->ui().UpdateTab));
    }

    std::unique_ptr<TConvertForm> form;
};

} // namespace

TEST_F(UpdateCheckTest, NewerVersionShowsTheTabWithItsNotes)
{
    VersionServer server("5\r\n\r\nFaster joins\r\nNew phone profiles\r\n");
    startWith(server.base());
    EXPECT_TRUE(server.request().startsWith("GET /site/update/QuillmoorVersion.txt HTTP/1.1"));
    EXPECT_EQ(form->updateCheck().newerVersion(), 5);
    EXPECT_TRUE(updateTabShown());
    EXPECT_EQ(form->ui().lblNewerVersion->accessibleName(),
              QStringLiteral("Current Version: 1.0.0.4\nNewer Version:  1.0.0.5\nClick here to upgrade to "
                             "this newer version!"));
    EXPECT_EQ(form->ui().MemoUpdateLoad->toPlainText(), QStringLiteral("Faster joins\nNew phone profiles"));
    EXPECT_FALSE(form->updateCheck().lblWebsite()->isHidden());
    // The copy of the file read.
    EXPECT_TRUE(QFile::exists(startupState().extraToolFolder + QStringLiteral("version.txt")));

    // Once per program run: the start-up timer firing again (after a list refill) does not repeat it.
    form->updateCheck().start();
    EXPECT_FALSE(form->updateCheck().running());
}

TEST_F(UpdateCheckTest, OneLineFileShowsTheTabWithoutNotes)
{
    VersionServer server("build 5");
    startWith(server.base());
    EXPECT_TRUE(updateTabShown());
    EXPECT_TRUE(form->ui().MemoUpdateLoad->toPlainText().isEmpty());
}

TEST_F(UpdateCheckTest, SameVersionBadFilesAndNoServerHideTheTab)
{
    const QByteArray bodies[] = {"4\r\n", "no digits here\r\n\r\nnote\r\n", QByteArray("5\0\x01\x02", 4),
                                 QByteArray(200 * 1024, '5')};
    for (const QByteArray &body : bodies) {
        SCOPED_TRACE(body.left(16).toStdString());
        VersionServer server(body);
        startWith(server.base());
        EXPECT_FALSE(updateTabShown());
        form.reset();
    }
    // Nobody listening on the port.
    quint16 port = 0;
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        port = closed.serverPort();
    }
    startWith(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    EXPECT_FALSE(updateTabShown());
    form.reset();
    // No source set: no check at all.
    startWith(QString());
    EXPECT_FALSE(updateTabShown());
    EXPECT_TRUE(form->updateCheck().lblWebsite()->isHidden());
}

TEST_F(UpdateCheckTest, ServerThatNeverAnswersTimesOutWithoutFreezing)
{
    VersionServer server("5", false);
    // The window keeps serving events while it waits: a timer fires meanwhile.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    QElapsedTimer clock;
    clock.start();
    startWith(server.base(), 700);
    EXPECT_GE(clock.elapsed(), 700);
    EXPECT_GT(ticks, 10);
    EXPECT_FALSE(updateTabShown());
}

TEST_F(UpdateCheckTest, ServerThatDripsBytesIsCutOffAtTheTimeOut)
{
    // The headers at once, then one byte of a long body every 150 ms: never silent for long, never
    // done.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTimer drip;
    QPointer<QTcpSocket> client;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        client = server.nextPendingConnection();
        QObject::connect(client, &QTcpSocket::readyRead, client, [&] {
            client->readAll();
            client->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 200\r\n\r\n5");
            drip.start(150);
        });
    });
    QObject::connect(&drip, &QTimer::timeout, [&] {
        if (client)
            client->write("\n");
    });
    QElapsedTimer clock;
    clock.start();
    startWith(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()), 700);
    EXPECT_GE(clock.elapsed(), 700);
    EXPECT_LT(clock.elapsed(), 15000); // the whole body would take 30 s
    EXPECT_FALSE(updateTabShown());
    EXPECT_FALSE(QFile::exists(startupState().extraToolFolder + QStringLiteral("version.txt")));
}

TEST_F(UpdateCheckTest, ProcessorMeterShowsAFigureEachSecond)
{
    startWith(QString());
    QProgressBar *bar = form->cpuMeter().ProgressBarCpu();
    ASSERT_TRUE(form->cpuMeter().ThreadCpuUsage()->isActive());
    ASSERT_TRUE(qmtest::waitFor(
        [&] { return bar->format() != QStringLiteral("0%") || bar->toolTip().startsWith("CPU"); }, 5s));
    EXPECT_GE(bar->value(), 0);
    EXPECT_LE(bar->value(), 100);
    form->cpuMeter().showUsage(100.2);
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(bar->format(), QStringLiteral("100"));
    form->cpuMeter().showUsage(-1);
    EXPECT_EQ(bar->format(), QStringLiteral("100"));
}
