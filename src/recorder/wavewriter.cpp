/*
 * Writes a header for zero data bytes, counts what is appended, then overwrites that header once
 * the count is final. append() needs a successful open(), and both the destructor and a new open()
 * complete a file still open.
 */
#include "recorder/wavewriter.h"

#include "core/mp3wave.h"

namespace qm
{

WaveWriter::~WaveWriter()
{
    close();
}

bool WaveWriter::open(const QString &path, QString *error)
{
    close();
    m_dataBytes = 0;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = QStringLiteral("cannot create %1: %2").arg(path, m_file.errorString());
        return false;
    }
    const QByteArray header = mp3WaveHeader(0);
    if (m_file.write(header) != header.size()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, m_file.errorString());
        m_file.close();
        return false;
    }
    return true;
}

bool WaveWriter::append(const char *bytes, qint64 size, QString *error)
{
    if (!m_file.isOpen()) {
        if (error)
            *error = QStringLiteral("the sound file is not open");
        return false;
    }
    if (size <= 0)
        return true;
    // Added in 64 bits because a 32-bit sum could wrap and pass: 4294967000 + 1000 would become
    // 704.
    if (quint64(m_dataBytes) + quint64(size) > kMaxWaveDataBytes) {
        if (error)
            *error = QStringLiteral("the sound file is full (4 GB)");
        return false;
    }
    const qint64 written = m_file.write(bytes, size);
    // A short write still counts, so the final size matches the bytes that reached the file.
    if (written > 0)
        m_dataBytes += quint32(written);
    if (written != size) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString());
        return false;
    }
    return true;
}

bool WaveWriter::close(QString *error)
{
    if (!m_file.isOpen())
        return true;
    bool ok = true;
    // The pad byte stays out of the count: 417 data bytes are followed by one zero, and the header
    // gets 417.
    if (m_dataBytes % 2)
        ok = m_file.write("\0", 1) == 1;
    const QByteArray header = mp3WaveHeader(m_dataBytes);
    ok = ok && m_file.seek(0) && m_file.write(header) == header.size() && m_file.flush();
    if (!ok && error)
        *error = QStringLiteral("cannot complete %1: %2").arg(m_file.fileName(), m_file.errorString());
    // Closed after a failure too, so a second close() returns true and the error is reported once.
    m_file.close();
    return ok;
}

} // namespace qm
