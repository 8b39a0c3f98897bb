/*
 * Builds a small load bar beside the progress list and keeps it current from a one-second timer.
 * Each tick reads the processor counters, compares them with the reading kept from the tick
 * before, and shows the result. The counters only yield a load as a difference between two
 * readings, so the constructor takes the first one itself.
 */
#include "window/cpumeter.h"

#include "platform/cpuload.h"
#include "window/convertform.h"
#include "window/progresslist.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace qm
{

// The form's lvProgress must already exist and have its parent, since the bar and label are
// created in that parent. They belong to it, while the timer belongs to the meter.
CpuMeter::CpuMeter(TConvertForm &form, const QString &statFile) : QObject(&form), m_statFile(statFile)
{
    setObjectName(QStringLiteral("ThreadCpuUsage"));
    const ConvertFormUi &ui = form.ui();
    QWidget *host = ui.lvProgress->parentWidget();
    m_bar = new QProgressBar(host);
    m_bar->setObjectName(QStringLiteral("ProgressBarCpu"));
    m_bar->setOrientation(Qt::Vertical);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setFormat(QStringLiteral("0%"));
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(14);
    m_bar->setAccessibleName(QStringLiteral("Processor load"));
    // Background and border FFFBF0 (blue-green-red), a blue fill.
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { background: #F0FBFF; border: 1px solid #F0FBFF; }"
                                        "QProgressBar::chunk { background: #3C78DC; }"));
    m_label = new QLabel(QStringLiteral("CPU"), host);
    m_label->setObjectName(QStringLiteral("lblCpu"));
    QFont small = m_label->font();
    small.setPointSizeF(small.pointSizeF() * 0.75);
    m_label->setFont(small);
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xC0));
    m_label->setPalette(pal);
    m_label->setAlignment(Qt::AlignHCenter);
    m_label->setBuddy(m_bar);

    // The progress list and, at its right, the meter over its label.
    if (ui.progressHost) {
        // removeWidget only takes the list out of the layout; the widget lives on and goes into
        // the new row, with the stretch that leaves the meter its narrow column.
        ui.progressHost->removeWidget(ui.lvProgress);
        auto *row = new QHBoxLayout;
        row->setSpacing(2);
        auto *column = new QVBoxLayout;
        column->setSpacing(0);
        column->addWidget(m_bar, 1, Qt::AlignHCenter);
        column->addWidget(m_label);
        row->addWidget(ui.lvProgress, 1);
        row->addLayout(column);
        ui.progressHost->addLayout(row);
    }

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &CpuMeter::step);
    // The first reading at once, the first figure a second later.
    m_previous = readCpuTimes(m_statFile);
    // If the first reading fails, the timer is not started and the bar stays at 0.
    if (m_previous)
        m_timer->start();
}

// A failed reading stops the timer, and nothing in this class starts it again.
void CpuMeter::step()
{
    const std::optional<CpuTimes> now = readCpuTimes(m_statFile);
    if (!now) {
        m_timer->stop();
        return;
    }
    if (m_previous)
        showUsage(cpuUsage(*m_previous, *now));
    // The new reading becomes the base of the next one, so each figure covers just the last
    // interval, not the time since start.
    m_previous = now;
}

void CpuMeter::showUsage(double figure)
{
    // A figure of -1 or less is dropped, leaving the last one on show.
    if (figure <= -1)
        return;
    const CpuBar bar = cpuBar(figure);
    m_bar->setValue(bar.position);
    m_bar->setFormat(bar.text);
    m_bar->setToolTip(QStringLiteral("CPU ") + bar.text);
    m_label->setText(bar.text + QStringLiteral("\nCPU"));
}

} // namespace qm
