// The converter window's test controls (shown in test mode): the elapsed-time timer, the sample
// commands, the Join row inspector, "Save2zTest.bat" and the temp folder button.
#include "window/convertform.h"

#include "core/segmentplan.h"
#include "core/textrules.h"
#include "core/timerules.h"
#include "platform/startupstate.h"
#include "platform/system.h"
#include "window/sourcelistview.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

namespace qm
{

// One button both starts and stops the timer; whether the timer is active decides which, so no
// separate flag is kept.
void TConvertForm::btnElaspedTimeClick()
{
    if (m_ui.TimerJustElasped->isActive()) {
        m_ui.TimerJustElasped->stop();
        m_ui.btnElaspedTime->setText(QStringLiteral("Elapsed time"));
        return;
    }
    // Set before the timer starts, because each tick measures from this moment.
    m_elapsedStart = QDateTime::currentDateTime();
    m_ui.TimerJustElasped->start();
    m_ui.btnElaspedTime->setText(QStringLiteral("Stop"));
}

// Computes the time from the clock rather than by counting ticks, so a late or skipped tick adds
// no error.
void TConvertForm::TimerJustElaspedTimer()
{
    setConvertString(QStringLiteral("ElapsedTime: ") +
                     elapsedText(QDateTime::currentDateTime(), m_elapsedStart, true));
}

void TConvertForm::btnTest1Click()
{
    const QString sample = QStringLiteral("\"clip01.avi\"+\"clip02.avi\"+\"clip03.avi\"+");
    logInfo(textUpToLastDelimiter(sample, QStringLiteral("+"), false));
}

// Logs the segment commands that a clip of the chosen number of seconds would get. Only their text
// is written; this method starts none of them.
void TConvertForm::SpinEdit1Change()
{
    clearLog();
    const qint64 seconds = m_ui.SpinEdit1->value();
    logInfo(QStringLiteral("Input Duration = ") + QString::number(seconds));
    const ToolPaths tools{startupState().systemFolder};
    // Without a selected clip a sample name stands in, so the commands can be shown before
    // anything is chosen.
    const QString clipName =
        m_selectedClip.fileName.isEmpty() ? QStringLiteral("clip.avi") : m_selectedClip.fileName;
    // The name is joined directly to the folder, which relies on m_folders.convert ending in a
    // slash.
    const QString clipPath =
        m_selectedClip.fullPath.isEmpty() ? m_folders.convert + clipName : m_selectedClip.fullPath;
    const QList<Segment> segments = planSegments(seconds, 5, false, QStringLiteral("0"), 0);
    qint64 total = 0;
    for (int k = 0; k < segments.size(); ++k) {
        // Segment files are numbered from 1 while the list counts from 0: segments[0] gets number
        // 1.
        const QString file =
            segmentPath(startupState().extraToolFolder, clipName, k + 1, m_builderState.outputExtension);
        logInfo(segmentCommand(tools, segments[k], clipPath, QStringLiteral(" "), file).displayText());
        total += segments[k].length;
    }
    // The sum of the segment lengths, to compare with the input duration logged first.
    logInfo(QStringLiteral("Total PartialTime = \t\t\t") + QString::number(total));
}

void TConvertForm::SpinEdit2Change()
{
    // topLevelItem() returns null past the last row: with three rows, 0 to 2 are shown and 3 does
    // nothing.
    QTreeWidgetItem *item = m_ui.LvInputJoin->topLevelItem(m_ui.SpinEdit2->value());
    if (!item)
        return;
    QStringList cells;
    for (int c = 0; c < item->columnCount(); ++c)
        cells << item->text(c);
    m_ui.MemoClipInfo->appendPlainText(cells.join(QLatin1Char('\n')));
    // Read once before writing, because setText() past the last cell enlarges the item and
    // columnCount() with it. An item with 5 cells gets its new texts in 5 and 6.
    const int next = item->columnCount();
    item->setText(next, QStringLiteral("sItemWxH"));
    item->setText(next + 1, QStringLiteral("sItemDuration"));
}

void TConvertForm::saveToZTestBat()
{
    // Added to the memo itself, so it becomes part of the text written below. In a batch file it
    // holds the console open until a key is pressed.
    m_ui.MemoInfo->appendPlainText(QStringLiteral("\n@pause"));
    // QSaveFile writes to a temporary file and replaces zTest.bat only at commit(), so an existing
    // file is not left half written.
    QSaveFile file(startupState().extraToolFolder + QStringLiteral("zTest.bat"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(m_ui.MemoInfo->toPlainText().toUtf8());
        file.commit();
    }
}

// Connects the test controls, most of them through runGuarded(). The form is the context object of
// each connection, so the lambdas are not called once it is destroyed.
void TConvertForm::connectTestControls()
{
    connect(m_ui.btnElaspedTime, &QPushButton::clicked, this,
            [this] { runGuarded([this] { btnElaspedTimeClick(); }); });
    connect(m_ui.TimerJustElasped, &QTimer::timeout, this,
            [this] { runGuarded([this] { TimerJustElaspedTimer(); }); });
    connect(m_ui.btnTest, &QPushButton::clicked, this, &TConvertForm::discRipperRequested);
    connect(m_ui.btnTest1, &QPushButton::clicked, this, [this] { runGuarded([this] { btnTest1Click(); }); });
    connect(m_ui.SpinEdit1, &QSpinBox::valueChanged, this,
            [this] { runGuarded([this] { SpinEdit1Change(); }); });
    connect(m_ui.SpinEdit2, &QSpinBox::valueChanged, this,
            [this] { runGuarded([this] { SpinEdit2Change(); }); });
    connect(m_ui.LbSpeedButton2, &QPushButton::clicked, this,
            [] { openInFileManager(startupState().extraToolFolder); });
    QAction *save = m_ui.PopupBat->addAction(QStringLiteral("Save2zTest.bat"));
    connect(save, &QAction::triggered, this, [this] { runGuarded([this] { saveToZTestBat(); }); });
    // The signal arrives because MemoInfo has the custom context menu policy. It carries a local
    // position, while popup() needs screen coordinates.
    connect(m_ui.MemoInfo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_ui.PopupBat->popup(m_ui.MemoInfo->mapToGlobal(pos)); });
}

} // namespace qm
