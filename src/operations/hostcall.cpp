#include "operations/hostcall.h"

#include "platform/endwithprogram.h"

#include <QMetaObject>

namespace qm
{

namespace
{
QStringList linesOf(const QByteArray &bytes)
{
    QStringList out;
    for (const QString &l : QString::fromLocal8Bit(bytes).split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty())
            out << l.trimmed();
    return out;
}
} // namespace

HostCall::HostCall(QObject *parent) : QObject(parent)
{
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        m_process.kill();
    });
    connect(&m_process, &QProcess::readyReadStandardOutput, this,
            [this] { m_out += m_process.readAllStandardOutput(); });
    connect(&m_process, &QProcess::readyReadStandardError, this,
            [this] { m_err += m_process.readAllStandardError(); });
    connect(&m_process, &QProcess::finished, this,
            [this](int code, QProcess::ExitStatus status) { ended(code, status == QProcess::NormalExit); });
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            m_err += m_process.errorString().toLocal8Bit();
            // Handed on: the caller may start another call from done().
            QMetaObject::invokeMethod(
                this, [this] { ended(255, false); }, Qt::QueuedConnection);
        }
    });
}

HostCall::~HostCall()
{
    m_done = nullptr;
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

void HostCall::start(const QString &program, const QStringList &args, int limitMs,
                     std::function<void(const HostCallEnd &)> done)
{
    if (m_process.state() != QProcess::NotRunning) {
        // A call still under way is dropped without its done().
        m_done = nullptr;
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    m_done = std::move(done);
    m_out.clear();
    m_err.clear();
    m_timedOut = false;
    m_running = true;
    endWithProgram(m_process);
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.start(program, args);
    if (limitMs > 0)
        m_limit.start(limitMs);
}

void HostCall::stop()
{
    if (m_process.state() != QProcess::NotRunning)
        m_process.kill();
}

void HostCall::ended(int exitCode, bool normal)
{
    if (!m_running)
        return;
    m_running = false;
    m_limit.stop();
    m_out += m_process.readAllStandardOutput();
    m_err += m_process.readAllStandardError();
    HostCallEnd e;
    e.exitCode = normal ? exitCode : 255;
    e.timedOut = m_timedOut;
    e.outLines = linesOf(m_out);
    e.lines = e.outLines + linesOf(m_err);
    if (auto done = std::exchange(m_done, nullptr))
        done(e);
}

} // namespace qm
