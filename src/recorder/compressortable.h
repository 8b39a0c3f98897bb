#pragma once
// The compressor table: the video encoders of libavcodec that an AVI file can hold and that accept a
// screen frame (each is opened on a 320x240 sample and must compress it), in libavcodec's order, each
// with a readable description. Hardware encoders and experimental ones are left out.
//
// The table is built once per program, off the main thread (opening every encoder takes a moment):
// shared() starts the build on first use and emits ready() on the main thread when it is done.

#include <QList>
#include <QObject>
#include <QString>

namespace qm
{

struct CompressorEntry {
    QString shortName;   // the encoder's name, e.g. "mpeg4"
    QString description; // e.g. "MPEG-4 part 2 (mpeg4)"
};

// Builds the list now, on the calling thread.
QList<CompressorEntry> enumerateCompressors();
// The default entry: the MPEG-4 encoder, else the Xvid one, else -1.
int defaultCompressorIndex(const QList<CompressorEntry> &entries);

class CompressorTable : public QObject
{
    Q_OBJECT
public:
    // The program's table. Main thread only.
    static CompressorTable &shared();

    bool isReady() const { return m_ready; }
    // Empty until ready.
    const QList<CompressorEntry> &entries() const { return m_entries; }
    QStringList descriptions() const;
    int defaultIndex() const { return defaultCompressorIndex(m_entries); }

    // Starts the build when it has not started yet.
    void build();
    // Tests: fills the table at once.
    void setEntries(const QList<CompressorEntry> &entries);

signals:
    void ready();

private:
    CompressorTable() = default;
    bool m_started = false;
    bool m_ready = false;
    QList<CompressorEntry> m_entries;
};

} // namespace qm
