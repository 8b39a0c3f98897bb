#pragma once
// Reads what a finished output really holds (its runtime and frame size) with the probe tool, so a
// result row tells the truth about the file it names rather than about the plan that made it. The
// probe is the program's probe helper where one is installed, else a short ffmpeg run of its own
// (not a named job: it never meets Cancel or the job slots); its answer arrives on the main thread.
//
//   OutputProbe probe(toolFolder);
//   probe.probe(path, [](const OutputFacts &f) { row.info = "Completed [" + f.durationText + "]"; });
//
// Main thread only, every member.

#include "core/keyframecut.h"
#include "core/outputcheck.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace qm {

class ProbeHelper;
class TDosCmdProcess;

struct OutputFacts {
    bool read = false;     // the report named a duration or a picture size
    QString durationText;  // HH:MM:SS, empty when the report gave none
    QString frameSize;     // "WxH" as shown (a display rotation applied), empty without a picture
    int audioTracks = 0;   // sound tracks
    int audioChannels = 0; // channels of the first sound track
};

class OutputProbe : public QObject {
    Q_OBJECT
public:
    explicit OutputProbe(QString toolFolder, QObject *parent = nullptr);
    ~OutputProbe() override;

    // Probes path and calls done with its facts (read false when the tool could not start or
    // printed nothing usable). A probe started while another runs ends the older one first; its
    // callback is never called.
    void probe(const QString &path, std::function<void(const OutputFacts &)> done);
    bool running() const { return bool(m_done); }

private:
    struct Shared;
    void finished(quint64 serial);
    void finishedWith(quint64 serial, const QStringList &lines);
    void forgetHelperProbe();

    QString m_toolFolder;
    std::unique_ptr<TDosCmdProcess> m_process;
    std::shared_ptr<Shared> m_shared;
    std::function<void(const OutputFacts &)> m_done;
    quint64 m_serial = 0;
    QPointer<ProbeHelper> m_helper; // the helper asked, and its ticket (0: none)
    quint64 m_helperTicket = 0;
};

// What the check of a finished output reads: the output's streams (packets counted), the source's
// streams (headers only) and the decode errors of the output's first and last second. Blocking:
// call it off the main thread.
struct OutputCheckFacts {
    check::StreamFacts output, source;
    int decodeErrors = 0;
};
OutputCheckFacts readOutputCheckFacts(const QString &toolFolder, const QString &output, const QString &source);

// The same for a join: the output's facts (source left empty) and each clip's streams with their
// pictures counted. Blocking: call it off the main thread.
OutputCheckFacts readJoinCheckFacts(const QString &toolFolder, const QString &output, const QStringList &clips,
                                    QList<check::StreamFacts> *clipFacts);

// The decode errors of an output's first second, and of its last one once its facts are read (0
// where it is not sought by time): the two halves of the decode check above, for callers that read
// the facts another way. Blocking: call them off the main thread.
int outputHeadDecodeErrors(const QString &toolFolder, const QString &output);
int outputTailDecodeErrors(const QString &toolFolder, const QString &output, const check::StreamFacts &facts);

// The pictures a written output holds, counted by ffprobe: the system folder's ffprobe when it has
// one, else the one on the search path. Blocking: call it off the main thread.
cut::StreamPictures countOutputPictures(const QString &toolFolder, const QString &path);
QString ffprobeProgram(const QString &toolFolder);
// The plain ffmpeg (not an adapter): the system folder's when it has one, else the search path's.
QString ffmpegProgram(const QString &toolFolder);
// Runs a probe command to its end (at most timeoutMs) and returns its standard output's lines.
// Blocking: call it off the main thread.
QStringList runProbeTool(const Command &command, int timeoutMs);

}  // namespace qm
