#pragma once
// Writes the recorder's temporary sound file: the RIFF WAVE header for MPEG Layer-3 first, then the
// encoder's frames as they come; close() adds the pad byte an odd data chunk needs and completes the
// RIFF and data sizes. A file that was never closed (a crash) still has a valid header that says its
// data chunk is empty; demuxers then read on to the end of the file.
//
// Used by one thread at a time (the sound capture thread).

#include <QFile>
#include <QString>

namespace qm
{

class WaveWriter
{
public:
    WaveWriter() = default;
    WaveWriter(const WaveWriter &) = delete;
    WaveWriter &operator=(const WaveWriter &) = delete;
    ~WaveWriter();

    // Creates the file (replacing any) and writes the header. False with error set when it cannot.
    bool open(const QString &path, QString *error);
    // Appends encoded bytes. False with error set when the disk refuses them or the file would grow
    // past what a RIFF size can describe (about 4 GB, some 29 hours of sound).
    bool append(const char *bytes, qint64 size, QString *error);
    // Completes the sizes and closes the file. Safe to call twice.
    bool close(QString *error = nullptr);

    bool isOpen() const { return m_file.isOpen(); }
    quint32 dataBytes() const { return m_dataBytes; }

private:
    QFile m_file;
    quint32 m_dataBytes = 0;
};

} // namespace qm
