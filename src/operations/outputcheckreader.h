#pragma once
// What the check of a finished output reads, through a probe helper instead of a probe tool run per
// file: the joined clips' streams with their pictures counted, or a conversion's source streams
// (headers only), each asked for as early as the caller likes (a join asks when it starts, so the
// clips are read while the join tool writes); then the output's own count, and the decode errors of
// its first and last second. The first second's decode starts with the output's count; the last
// one's needs its duration and starts when the count is in.
//
//   reader.countClips(clips);                      // or reader.readSource(clip)
//   reader.checkOutput(output, [](const OutputCheckFacts &f, const QList<check::StreamFacts> &each) {});
//
// Main thread only; done() runs on the main thread, once per checkOutput.

#include "core/outputcheck.h"
#include "core/probestream.h"
#include "operations/outputprobe.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace qm
{

class ProbeHelper;

class OutputCheckReader : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(const OutputCheckFacts &, const QList<check::StreamFacts> &)>;

    // toolFolder: where ffmpeg for the decodes is looked for first; helper: the probe helper to ask
    // (when it ends first, nothing more is answered).
    OutputCheckReader(QString toolFolder, ProbeHelper &helper, QObject *parent = nullptr);
    ~OutputCheckReader() override;

    // One check, asked piece by piece: the clips' counts (in their order) and the source's streams,
    // headers only, as OutputCheckFacts::source.
    void countClips(const QStringList &clips);
    void readSource(const QString &source);
    // Reads the output, then calls done with its facts and the clips'.
    void checkOutput(const QString &output, Done done);
    // Forgets the check and every answer still awaited (done will not be called): the next asks
    // start another.
    void cancel();

private:
    // Asks the helper for the path's streams; take runs with them unless the check was forgotten.
    void ask(const QString &path, ProbeKind kind, int timeoutMs, std::function<void(const check::StreamFacts &)> take);
    void countOutput();
    void decodeHead();
    void decodeTail();
    void doneIfComplete();

    QString m_toolFolder;
    QPointer<ProbeHelper> m_helper; // its owner may end it first
    quint64 m_serial = 0;
    QList<quint64> m_tickets;
    QList<check::StreamFacts> m_clips;
    int m_waiting = 0; // clips and source not answered yet
    QString m_output;
    Done m_done;
    OutputCheckFacts m_facts;
    bool m_outputCounted = false;
    int m_headErrors = -1, m_tailErrors = -1; // -1: not in yet
};

} // namespace qm
