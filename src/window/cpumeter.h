#pragma once
// The processor meter of the converter window (ThreadCpuUsage): once a second the share of
// processor time in use since the last reading, shown in a narrow vertical bar (ProgressBarCpu)
// with the small label "CPU" under it, beside the progress list. A reading that fails ends the
// meter; the bar keeps its last position.
//
// Main thread only (a reading is one small file read).

#include "core/cpuusage.h"

#include <QObject>
#include <QString>

#include <optional>

class QLabel;
class QProgressBar;
class QTimer;

namespace qm
{

class TConvertForm;

class CpuMeter : public QObject
{
    Q_OBJECT
public:
    explicit CpuMeter(TConvertForm &form, const QString &statFile = QStringLiteral("/proc/stat"));

    QProgressBar *ProgressBarCpu() const { return m_bar; }
    QTimer *ThreadCpuUsage() const { return m_timer; }
    // One turn of the meter: read the counters and, from the second reading on, show the figure.
    void step();
    // Shows a figure (only one above -1).
    void showUsage(double figure);

private:
    QProgressBar *m_bar = nullptr;
    QLabel *m_label = nullptr;
    QTimer *m_timer = nullptr;
    QString m_statFile;
    std::optional<CpuTimes> m_previous;
};

} // namespace qm
