#pragma once
// What the check of a joined file reads, through the join's probe helper: each clip's streams with
// their pictures counted (asked for when the join starts, so they are read while the join tool
// writes), then the joined file's own count, and the decode errors of its first and last second.
// The first second's decode starts with the joined file's count; the last one's needs its duration
// and starts when the count is in.
//
//   check.countClips(clips);                      // at Start
//   check.checkOutput(joined, [](const OutputCheckFacts &f, const QList<check::StreamFacts> &each) {});
//
// Main thread only; done() runs on the main thread, once per checkOutput.

#include "core/outputcheck.h"
#include "operations/outputprobe.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

namespace qm
{

class ProbeHelper;

class JoinOutputCheck : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(const OutputCheckFacts &, const QList<check::StreamFacts> &)>;

    // toolFolder: where ffmpeg for the decodes is looked for first; helper: the join's probe helper.
    JoinOutputCheck(QString toolFolder, ProbeHelper &helper, QObject *parent = nullptr);
    ~JoinOutputCheck() override;

    // Asks for the clips' counts (a newer call drops whatever an older one still waits for).
    void countClips(const QStringList &clips);
    // Reads the joined file, then calls done with its facts and the clips'.
    void checkOutput(const QString &output, Done done);
    // Drops every answer still awaited: done will not be called.
    void cancel();

private:
    void countOutput();
    void decodeHead();
    void decodeTail();
    void doneIfComplete();

    QString m_toolFolder;
    ProbeHelper &m_helper;
    quint64 m_serial = 0;
    QList<quint64> m_tickets;
    QList<check::StreamFacts> m_clips;
    int m_clipsLeft = 0;
    QString m_output;
    Done m_done;
    OutputCheckFacts m_facts;
    bool m_outputCounted = false;
    int m_headErrors = -1, m_tailErrors = -1; // -1: not in yet
};

} // namespace qm
