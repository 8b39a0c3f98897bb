#include "recorder/camform.h"

#include "core/capturetiming.h"
#include "core/pathrules.h"
#include "core/sizetext.h"
#include "core/timerules.h"
#include "platform/files.h"
#include "platform/startupstate.h"
#include "recorder/compressortable.h"
#include "recorder/sizeform.h"
#include "recorder/topform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace qm
{

namespace
{

const int kFpsRates[kFrameTimingCount] = {20, 25, 30, 40, 50, 60, 70, 80};

QString captureFolderPath()
{
    return startupState().systemRoot + QStringLiteral("zStore/z CaptureVideo/");
}

} // namespace

TCamForm::TCamForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("CamForm"));
    setWindowTitle(QStringLiteral("Screen Video Capture"));
    setAccessibleName(windowTitle());

    m_recording = new ScreenRecording(this);
    m_topForm = new TTopForm(this);
    connect(m_recording, &ScreenRecording::frameTick, this, &TCamForm::onFrameTick);
    connect(m_recording, &ScreenRecording::clockTick, this, &TCamForm::onClockTick);
    connect(m_recording, &ScreenRecording::failed, this, &TCamForm::onFailed);
    connect(m_recording, &ScreenRecording::finished, this, &TCamForm::onFinished);

    const auto makeButton = [this](const QString &text, const char *name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAccessibleName(text.trimmed());
        return b;
    };
    m_btnRecord = makeButton(QStringLiteral("Record"), "btnRecord");
    m_btnStop = makeButton(QStringLiteral("Stop"), "btnStop");
    m_btnPause = makeButton(QStringLiteral("Pause   "), "btnPause");
    connect(m_btnRecord, &QPushButton::clicked, this, &TCamForm::btnRecordClick);
    connect(m_btnStop, &QPushButton::clicked, this, &TCamForm::btnStopClick);
    connect(m_btnPause, &QPushButton::clicked, this, &TCamForm::btnPauseClick);

    m_comboFps = new QComboBox(this);
    m_comboFps->setObjectName(QStringLiteral("comboFps"));
    m_comboFps->setAccessibleName(QStringLiteral("Frame rate"));
    for (int rate : kFpsRates)
        m_comboFps->addItem(QStringLiteral("Frame rate: %1fps").arg(rate));
    m_comboRecQuality = new QComboBox(this);
    m_comboRecQuality->setObjectName(QStringLiteral("comboRecQuality"));
    m_comboRecQuality->setAccessibleName(QStringLiteral("Video quality"));
    for (int i = 1; i <= 7; ++i)
        m_comboRecQuality->addItem(QStringLiteral("Video Quality = %1").arg(i));
    auto *label1 = new QLabel(QStringLiteral("Compressor"), this);
    m_videoCompressor = new QComboBox(this);
    m_videoCompressor->setObjectName(QStringLiteral("VideoCompressor"));
    m_videoCompressor->setAccessibleName(QStringLiteral("Compressor"));
    label1->setBuddy(m_videoCompressor);
    m_chkBoxCursor = new QCheckBox(QStringLiteral("Include Cursor"), this);
    m_chkBoxCursor->setObjectName(QStringLiteral("chkBoxCursor"));
    m_chkBoxCursor->setAccessibleName(m_chkBoxCursor->text());
    m_lblPause = new QLabel(QStringLiteral("Stat:"), this);
    m_lblPause->setObjectName(QStringLiteral("lblPause"));
    m_lblPause->setAccessibleName(QStringLiteral("Status"));
    m_lblPause->setWordWrap(true);
    m_lblPause->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    for (int i = 0; i < 2; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setAccessibleName(QStringLiteral("Status panel %1").arg(i + 1));
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
    }
    m_panels[0]->setMinimumWidth(140);
    m_panels[1]->setMinimumWidth(150);

    auto *grid = new QGridLayout(this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_btnRecord);
    buttons->addWidget(m_btnStop);
    buttons->addWidget(m_btnPause);
    grid->addLayout(buttons, 0, 0, 1, 2);
    grid->addWidget(m_comboFps, 1, 0);
    grid->addWidget(m_comboRecQuality, 1, 1);
    grid->addWidget(label1, 2, 0);
    grid->addWidget(m_videoCompressor, 2, 1);
    grid->addWidget(m_chkBoxCursor, 3, 0, 1, 2);
    grid->addWidget(m_lblPause, 4, 0, 1, 2);
    grid->addWidget(m_panels[0], 5, 0);
    grid->addWidget(m_panels[1], 5, 1);

    connect(m_comboFps, &QComboBox::activated, this, &TCamForm::comboFpsSelect);
    connect(m_comboRecQuality, &QComboBox::activated, this, &TCamForm::comboRecQualitySelect);
    connect(m_videoCompressor, &QComboBox::activated, this, &TCamForm::VideoCompressorSelect);

    // FormCreate.
    QDir().mkpath(captureFolderPath());
    m_comboFps->setCurrentIndex(0);
    comboFpsSelect(0);
    m_comboRecQuality->setCurrentIndex(4);
    comboRecQualitySelect(4);
    m_lblPause->setText(QStringLiteral("Save to: ") + captureFolderPath());
    CompressorTable &table = CompressorTable::shared();
    connect(&table, &CompressorTable::ready, this, &TCamForm::fillCompressors);
    if (table.isReady())
        fillCompressors();
    else
        table.build();
}

TCamForm::~TCamForm() = default;

void TCamForm::setSizeForm(TSizeForm *sizeForm)
{
    if (m_sizeForm)
        disconnect(m_sizeForm, nullptr, this, nullptr);
    m_sizeForm = sizeForm;
    if (sizeForm)
        connect(sizeForm, &TSizeForm::recordRequested, this, &TCamForm::BeginRecording);
}

void TCamForm::fillCompressors()
{
    const CompressorTable &table = CompressorTable::shared();
    m_videoCompressor->clear();
    m_videoCompressor->addItems(table.descriptions());
    m_compressorIndex = table.defaultIndex();
    if (m_compressorIndex != -1)
        m_videoCompressor->setCurrentIndex(m_compressorIndex);
}

void TCamForm::comboFpsSelect(int index)
{
    m_fpsIndex = index;
    const FrameTiming t = frameTiming(index);
    setPanel(0, QStringLiteral("RecordMs =") + QString::number(t.intervalMs));
    setPanel(1, QStringLiteral("PlaybackFPS =") + QString::number(t.playbackRate));
}

void TCamForm::comboRecQualitySelect(int index)
{
    m_quality = qualityValue(index);
    setPanel(0, QStringLiteral("Quality =") + QString::number(m_quality));
}

void TCamForm::VideoCompressorSelect(int index)
{
    m_compressorIndex = index;
}

void TCamForm::btnRecordClick()
{
    if (m_busy)
        return;
    if (!m_sizeForm)
        return;
    m_sizeForm->clearSnappedWindow();
    if (m_sizeForm->isVisible())
        m_sizeForm->btnRecordSizeClick();
    else
        m_sizeForm->show();
}

void TCamForm::BeginRecording(const CaptureRegion &region)
{
    const QList<CompressorEntry> &entries = CompressorTable::shared().entries();
    if (m_compressorIndex < 0 || m_compressorIndex >= entries.size()) {
        showMessage(QStringLiteral("Either no video compressor codecs installed or\r\n"
                                   "You have not selected any video codec to work with.\r\n"
                                   "Operation canceled."));
        return;
    }
    if (m_busy || m_recording->isRecording())
        return;
    const QString folder = captureFolderPath();
    QDir().mkpath(folder);
    m_outputPath = nextFreeName(folder + shortStamp() + QStringLiteral(".avi"));

    RecordingSettings s;
    s.region = region;
    s.fpsIndex = m_fpsIndex;
    s.quality = m_quality;
    s.encoderName = entries[m_compressorIndex].shortName;
    s.includeCursor = m_chkBoxCursor->isChecked();
    s.outputPath = m_outputPath;
    s.testMode = startupState().testMode;
    if (!m_recording->start(s))
        return;
    m_busy = true;
    m_btnRecord->setEnabled(false);
    setPaused(false);
    // The frame shows from the start, before the first tick.
    m_topForm->PlaceFrame(region.left, region.top, region.width, region.height, true,
                          QString::fromLatin1(kFirstStatusLine));
    m_topForm->PaintStatus(QString::fromLatin1(kFirstStatusLine));
    m_topForm->show();
}

void TCamForm::StopRecording()
{
    m_busy = false;
    if (m_sizeForm)
        m_sizeForm->clearSnappedWindow();
    m_recording->stop();
    m_topForm->hide();
    setWindowTitle(QStringLiteral("Idle"));
    m_btnRecord->setEnabled(true);
}

void TCamForm::btnStopClick()
{
    setPaused(false);
    StopRecording();
}

void TCamForm::btnPauseClick()
{
    if (!m_busy)
        return;
    if (!m_recording->isPaused()) {
        m_recording->pause();
        setPaused(true);
    } else {
        m_recording->resume();
        setPaused(false);
    }
}

void TCamForm::setPaused(bool paused)
{
    m_btnPause->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause   "));
    m_btnPause->setAccessibleName(m_btnPause->text().trimmed());
}

void TCamForm::onFrameTick(const QString &line, const QRect &region)
{
    if (!m_topForm->isVisible())
        return;
    m_topForm->PaintStatus(line);
    m_topForm->PlaceFrame(region.left(), region.top(), region.width(), region.height(), true, line);
}

void TCamForm::onClockTick(const RecordingClockReading &reading)
{
    setWindowTitle((reading.paused ? QStringLiteral("Paused: ") : QStringLiteral("Rec ")) +
                   reading.recordedTime);
    if (!reading.paused)
        m_lblPause->setText(m_outputPath);
}

void TCamForm::onFailed(RecordingFailure kind, const QString &text, const QString &detail)
{
    setPanel(kind == RecordingFailure::Grab ? 0 : 1, text);
    if (!detail.isEmpty())
        m_lblPause->setText(detail);
}

void TCamForm::onFinished(bool ok, const QString &path)
{
    // A failure ends the recording without Stop: the window returns to idle by itself.
    if (m_busy)
        StopRecording();
    setPaused(false);
    if (QFileInfo::exists(path)) {
        const QString result =
            path + QStringLiteral(" [") + sizeText(QFileInfo(path).size()) + QLatin1Char(']');
        m_lblPause->setText(ok ? result : m_lblPause->text() + QLatin1Char('\n') + result);
    }
}

QString TCamForm::statusPanel(int panel) const
{
    return m_panels[panel]->text();
}

QString TCamForm::statusLabel() const
{
    return m_lblPause->text();
}

void TCamForm::setPanel(int panel, const QString &text)
{
    m_panels[panel]->setText(text);
}

void TCamForm::showMessage(const QString &text)
{
    if (m_messageSink)
        m_messageSink(text);
    else
        QMessageBox::information(this, windowTitle(), text);
}

} // namespace qm
