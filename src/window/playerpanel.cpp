/*
 * Plays the selected clip inside the convert window and takes time marks and snapshots from it.
 * The buttons and sliders drive an MpvPlayer; its signals and a 200 ms timer bring the position,
 * the end of the clip and failures back to the labels and the position bar. playClip resets what
 * the handlers share: the state, the paused flag, the playing path and name, and the last
 * position, length and frame size. A snapshot is either grabbed from the player at once or made by
 * an ffmpeg job, which reports later through a completion handler.
 */
#include "window/playerpanel.h"

#include "core/pathrules.h"
#include "core/toolcommands.h"
#include "platform/jpegwriter.h"
#include "platform/mpvplayer.h"
#include "platform/workjournalfile.h"
#include "platform/startupstate.h"
#include "runner/jobtable.h"
#include "window/convertform.h"
#include "window/playerview.h"
#include "window/sourcelistview.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace qm
{

namespace
{

const QString kNoClip = QStringLiteral("Please select a file in list to view");
const QColor kHoverColour(Qt::yellow);
const QColor kPlayingColour(0x00, 0xFF, 0xFF); // aqua

// The position bar's steps over a clip's length.
constexpr int kProgressSteps = 1000;

// Expects a name with a three-letter prefix: the rest becomes the tooltip and the accessible name,
// which the button needs because it shows an icon and no text.
QPushButton *playerButton(const QString &name, QStyle::StandardPixmap icon, QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolTip(name.mid(3)); // "Play", "Pause", "Stop"
    b->setAccessibleName(name.mid(3));
    return b;
}

// The range is set before the value because QSlider clamps a value to its current range: under the
// default maximum of 99, a start value of 2000 would end up as 99.
QSlider *slider(const QString &name, const QString &hint, int min, int max, int value, QWidget *parent)
{
    auto *s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setRange(min, max);
    s->setSingleStep(1);
    s->setValue(value);
    s->setToolTip(hint);
    s->setAccessibleName(hint);
    return s;
}

} // namespace

// The form is the QObject parent and so deletes the panel. The controls have to be built before
// connectHandlers, which connects to them by pointer.
PlayerPanel::PlayerPanel(TConvertForm &form) : QObject(&form), m_form(form), m_player(new MpvPlayer)
{
    setObjectName(QStringLiteral("PlayerPanel"));
    buildControls();
    connectHandlers();
}

// A destructor's body runs before the members are destroyed, so m_player still exists while the
// view is deleted.
PlayerPanel::~PlayerPanel()
{
    // The view draws from the player: it goes first.
    delete m_c.view;
}

// Relies on VideoTab having a QVBoxLayout that already holds DSView and lblViewName, since the new
// controls are placed relative to these two.
void PlayerPanel::buildControls()
{
    const ConvertFormUi &ui = m_form.ui();
    QWidget *tab = ui.VideoTab;
    auto *layout = qobject_cast<QVBoxLayout *>(tab->layout());

    m_c.view = new PlayerView(*m_player, ui.DSView);
    // isHidden asks whether the image was hidden explicitly. isVisible would also be false while
    // the window itself is not shown yet, and the new view could then end up above the image.
    if (!ui.StartupImage->isHidden())
        ui.StartupImage->raise();

    // The bar counts thousandths of the clip, not seconds, so its range fits a clip of any length.
    // A page step is 1000 / 20 = 50, or 5% of the clip. It stays disabled until fileLoaded reports
    // a length.
    m_c.TrackProgress =
        slider(QStringLiteral("TrackProgress"), QStringLiteral("Position"), 0, kProgressSteps, 0, tab);
    m_c.TrackProgress->setPageStep(kProgressSteps / 20);
    m_c.TrackProgress->setEnabled(false);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    m_c.BtnPlay = playerButton(QStringLiteral("BtnPlay"), QStyle::SP_MediaPlay, tab);
    m_c.BtnPause = playerButton(QStringLiteral("BtnPause"), QStyle::SP_MediaPause, tab);
    m_c.BtnStop = playerButton(QStringLiteral("BtnStop"), QStyle::SP_MediaStop, tab);
    auto *volumeIcon = new QLabel(tab);
    volumeIcon->setPixmap(tab->style()->standardIcon(QStyle::SP_MediaVolume).pixmap(16, 16));
    m_c.TrackVolume = slider(QStringLiteral("TrackVolume"), QStringLiteral("Volume"), 0, 10000, 2000, tab);
    m_c.TrackVolume->setPageStep(1000);
    volumeIcon->setBuddy(m_c.TrackVolume);
    buttons->addWidget(m_c.BtnPlay);
    buttons->addWidget(m_c.BtnPause);
    buttons->addWidget(m_c.BtnStop);
    buttons->addSpacing(8);
    buttons->addWidget(volumeIcon);
    buttons->addWidget(m_c.TrackVolume, 1);

    auto *speed = new QHBoxLayout;
    m_c.TrackSpeed = slider(QStringLiteral("TrackSpeed"), QStringLiteral("Slow motion"), 2, 250, 2, tab);
    m_c.TrackSpeed->setPageStep(10);
    m_c.Label18 = new QLabel(QStringLiteral("Speed: 1.0"), tab);
    m_c.Label18->setObjectName(QStringLiteral("Label18"));
    m_c.Label18->setBuddy(m_c.TrackSpeed);
    // Leaves room for a rate with three decimals, so that the slider beside the label is not
    // resized while the text changes.
    m_c.Label18->setMinimumWidth(
        m_c.Label18->fontMetrics().horizontalAdvance(QStringLiteral("Speed: 0.000 ")));
    speed->addWidget(m_c.TrackSpeed, 1);
    speed->addWidget(m_c.Label18);

    m_c.lblShowTime = new QLabel(QStringLiteral("0:0:0"), tab);
    m_c.lblShowTime->setObjectName(QStringLiteral("lblShowTime"));
    m_c.lblShowTime->setWordWrap(true);
    m_c.lblShowTime->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont small = m_c.lblShowTime->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    m_c.lblShowTime->setFont(small);

    // Under the video: the position bar, the buttons with the volume, the speed; then the clip's
    // name, the position label and the three clip buttons.
    int at = layout->indexOf(ui.DSView) + 1;
    layout->insertWidget(at++, m_c.TrackProgress);
    layout->insertLayout(at++, buttons);
    layout->insertLayout(at++, speed);
    // The place is looked up only now, since the three inserts above may have shifted the name
    // label.
    layout->insertWidget(layout->indexOf(ui.lblViewName) + 1, m_c.lblShowTime);
    // Without this the label would not paint the background colour that setViewName puts in its
    // palette.
    ui.lblViewName->setAutoFillBackground(true);
    ui.PanelPlayer->show();
    // The filter lets eventFilter see the pointer and the focus arriving at these buttons and
    // leaving them.
    for (QPushButton *b : {ui.BtnCaptureFrame, ui.btnSetStartTime, ui.btnSetEndTime}) {
        b->setAccessibleName(b->text());
        b->installEventFilter(this);
    }
    // Snapshot over the two time marks, so the captions fit a narrow viewer.
    delete ui.PanelPlayer->layout();
    // A widget holds one layout at a time, so the old one had to be deleted before this one is
    // set. Deleting a layout does not delete the widgets in it, so the buttons can be placed
    // again.
    auto *grid = new QGridLayout(ui.PanelPlayer);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    grid->addWidget(ui.BtnCaptureFrame, 0, 0, 1, 2);
    grid->addWidget(ui.btnSetStartTime, 1, 0);
    grid->addWidget(ui.btnSetEndTime, 1, 1);
    // The texts under the video keep their height whatever they say, so the buttons never move
    // under the pointer.
    const int line = ui.lblViewName->fontMetrics().lineSpacing();
    // Three lines of text: with a line spacing of 16 pixels the height is 3 * 16 + 4 = 52.
    ui.lblViewName->setMinimumHeight(3 * line + 4);
    m_c.lblShowTime->setMinimumHeight(4 * m_c.lblShowTime->fontMetrics().lineSpacing() + 4);
    showClipButtons(false);

    // Only created here. playClip starts it, and stopping, the end of the clip or a failure stops
    // it.
    m_c.positionTimer = new QTimer(this);
    m_c.positionTimer->setObjectName(QStringLiteral("TrackProgressTimer"));
    m_c.positionTimer->setInterval(200);

    // Each call puts its second widget right after its first, so the pairs form a chain and have
    // to stay in this order.
    QWidget::setTabOrder(m_c.TrackProgress, m_c.BtnPlay);
    QWidget::setTabOrder(m_c.BtnPlay, m_c.BtnPause);
    QWidget::setTabOrder(m_c.BtnPause, m_c.BtnStop);
    QWidget::setTabOrder(m_c.BtnStop, m_c.TrackVolume);
    QWidget::setTabOrder(m_c.TrackVolume, m_c.TrackSpeed);
    QWidget::setTabOrder(m_c.TrackSpeed, ui.BtnCaptureFrame);
    QWidget::setTabOrder(ui.BtnCaptureFrame, ui.btnSetStartTime);
    QWidget::setTabOrder(ui.btnSetStartTime, ui.btnSetEndTime);
}

void PlayerPanel::connectHandlers()
{
    const ConvertFormUi &ui = m_form.ui();
    // Wraps a member function in a lambda without parameters, so one form fits clicked(bool),
    // valueChanged(int) and timeout(); Qt drops the surplus arguments. The handlers therefore read
    // the slider values from the widgets. The member pointer is captured by value because the
    // inner lambda outlives this call.
    const auto guarded = [this](void (PlayerPanel::*handler)()) {
        return [this, handler] { m_form.runGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(m_c.BtnPlay, &QPushButton::clicked, this, guarded(&PlayerPanel::BtnPlayClick));
    connect(m_c.BtnPause, &QPushButton::clicked, this, guarded(&PlayerPanel::BtnPauseClick));
    connect(m_c.BtnStop, &QPushButton::clicked, this, guarded(&PlayerPanel::BtnStopClick));
    connect(ui.BtnCaptureFrame, &QPushButton::clicked, this, guarded(&PlayerPanel::BtnCaptureFrameClick));
    connect(ui.btnSetStartTime, &QPushButton::clicked, this, guarded(&PlayerPanel::btnSetStartTimeClick));
    connect(ui.btnSetEndTime, &QPushButton::clicked, this, guarded(&PlayerPanel::btnSetEndTimeClick));
    connect(m_c.TrackSpeed, &QSlider::valueChanged, this, guarded(&PlayerPanel::TrackSpeedChanged));
    connect(m_c.TrackVolume, &QSlider::valueChanged, this, guarded(&PlayerPanel::TrackVolumeChange));
    connect(m_c.positionTimer, &QTimer::timeout, this, guarded(&PlayerPanel::TrackProgressTimer));
    // Moving the position bar (dragging it, or the keys and clicks that step it) seeks.
    const auto seekToBar = [this](int value) {
        // A length of 0 means there is nothing to seek in. Otherwise the bar's value is a share of
        // the length: 250 in an 80 second clip seeks to 80 * 250 / 1000 = 20 seconds.
        const double duration = m_player->duration();
        if (duration > 0)
            m_player->seek(duration * value / kProgressSteps);
    };
    // sliderMoved comes from the user's dragging and not from setValue, so the timer can move the
    // bar without causing a seek.
    connect(m_c.TrackProgress, &QSlider::sliderMoved, this, seekToBar);
    // actionTriggered is sent before the slider's value is updated, so the new place has to be
    // read from sliderPosition. SliderMove is left out because a drag already arrives through
    // sliderMoved.
    connect(m_c.TrackProgress, &QSlider::actionTriggered, this, [this, seekToBar](int action) {
        if (action != QAbstractSlider::SliderMove)
            seekToBar(m_c.TrackProgress->sliderPosition());
    });
    connect(m_player.get(), &MpvPlayer::endOfFile, this,
            [this] { m_form.runGuarded([this] { graphComplete(); }); });
    connect(m_player.get(), &MpvPlayer::playFailed, this,
            [this](const QString &reason) { m_form.runGuarded([this, reason] { playFailed(reason); }); });
    // The length is known only once the file is loaded; a clip without one keeps the bar disabled.
    // The direct call fills the label now instead of at the next tick.
    connect(m_player.get(), &MpvPlayer::fileLoaded, this, [this] {
        m_c.TrackProgress->setEnabled(m_player->duration() > 0);
        TrackProgressTimer();
    });
}

void PlayerPanel::BtnPlayClick()
{
    const ConvertFormUi &ui = m_form.ui();
    ui.StartupImage->hide();
    const SelectedClip &clip = m_form.selectedClip();
    // A path without a dot, or an empty file name, counts as no selection.
    if (!clip.fullPath.contains(QLatin1Char('.')) || clip.fileName.isEmpty()) {
        m_form.showMessage(kNoClip);
        return;
    }
    m_form.applyTimeMarkRule();
    // A folder fails this test as well as a missing file. Returning here leaves a clip that is
    // already playing untouched, since playClip is what stops it.
    if (!QFileInfo(clip.fullPath).isFile()) {
        setViewName(QStringLiteral("Clip not found: ") + clip.fullPath, kPlayingColour);
        return;
    }
    playClip(clip.fullPath);
}

void PlayerPanel::playClip(const QString &path)
{
    // 1. Clear what played before; lower the paused flag.
    m_player->stop();
    m_c.view->clearPicture();
    m_paused = false;
    m_c.BtnPause->setIcon(m_c.BtnPause->style()->standardIcon(QStyle::SP_MediaPause));
    m_c.BtnPause->setAccessibleName(QStringLiteral("Pause"));
    m_c.BtnPlay->show();
    // 2, 3. The clip buttons; the playing name.
    showClipButtons(true);
    // A snapshot job from the clip before may still be running; BtnCaptureFrameClick then refuses
    // to start a second one.
    m_form.ui().BtnCaptureFrame->setEnabled(true);
    // Kept apart from the form's selection, so that snapshots and the name label stay with this
    // clip when another row is selected.
    m_playingPath = path;
    m_playingName = namePart(path);
    // Cleared so that nothing of the clip before is shown or used as a time mark. With a length of
    // 0, graphComplete skips its last reading unless the timer has fetched one.
    m_position = {};
    m_length = 0;
    m_frameSize = {};
    // 4. Play at the slider's volume.
    m_state = State::Playing;
    // The state and the name are set before this call because the handlers for the end and for a
    // failure use them.
    m_player->play(path);
    TrackVolumeChange();
    // 5. The name and the speed.
    showPlayingName();
    TrackSpeedChanged();
    // This does not seek: only sliderMoved and actionTriggered are connected to seeking.
    m_c.TrackProgress->setValue(0);
    m_c.positionTimer->start();
}

// Toggles between playing and paused, and does nothing when the state is neither.
void PlayerPanel::BtnPauseClick()
{
    if (m_state != State::Playing && m_state != State::Paused)
        return;
    const ConvertFormUi &ui = m_form.ui();
    if (m_paused) {
        m_paused = false;
        m_state = State::Playing;
        m_player->setPaused(false);
        m_c.BtnPause->setIcon(m_c.BtnPause->style()->standardIcon(QStyle::SP_MediaPause));
        m_c.BtnPause->setAccessibleName(QStringLiteral("Pause"));
        m_c.BtnPlay->show();
        setViewName(QStringLiteral("Playing: ") + m_playingName, kPlayingColour);
        // A snapshot job may have been started before the pause, and its button stays off until
        // that job ends.
        ui.BtnCaptureFrame->setEnabled(!m_form.jobs().isRunning(jobname::CaptureImage));
    } else {
        m_paused = true;
        m_state = State::Paused;
        m_player->setPaused(true);
        // While paused the button resumes.
        m_c.BtnPause->setIcon(m_c.BtnPause->style()->standardIcon(QStyle::SP_MediaPlay));
        m_c.BtnPause->setAccessibleName(QStringLiteral("Resume"));
        // The pause button does the resuming now. Resuming, stopping or starting a clip shows Play
        // again.
        m_c.BtnPlay->hide();
        setViewName(QStringLiteral("Pause: ") + m_playingName, kPlayingColour);
    }
}

void PlayerPanel::BtnStopClick()
{
    m_player->stop();
    m_c.positionTimer->stop();
    m_c.view->clearPicture();
    m_c.TrackProgress->setEnabled(false);
    // Idle is kept, so pressing Stop before a clip was ever played does not turn it into Stopped.
    if (m_state != State::Idle)
        m_state = State::Stopped;
    m_paused = false;
    setViewName(QStringLiteral("Stop: ") + m_form.selectedClip().fileName, kPlayingColour);
    m_c.BtnPause->setIcon(m_c.BtnPause->style()->standardIcon(QStyle::SP_MediaPause));
    m_c.BtnPause->setAccessibleName(QStringLiteral("Pause"));
    m_c.BtnPlay->show();
    showClipButtons(false);
}

// Silences the player and the timer only. The labels, the buttons and m_state stay as they were,
// unlike after BtnStopClick.
void PlayerPanel::stop()
{
    m_player->stop();
    m_c.positionTimer->stop();
}

// Runs on the player's endOfFile. Unlike BtnStopClick it leaves the bar at its right end and names
// the clip that played, not the one selected in the form.
void PlayerPanel::graphComplete()
{
    // The clip played to its end: the label says so, whatever the last reading was.
    if (m_length > 0)
        showPosition(m_length, m_length);
    m_player->stop();
    m_c.positionTimer->stop();
    m_c.view->clearPicture();
    m_c.TrackProgress->setEnabled(false);
    m_c.TrackProgress->setValue(kProgressSteps);
    m_state = State::Stopped;
    m_paused = false;
    setViewName(QStringLiteral("Stop: ") + m_playingName, kPlayingColour);
    showClipButtons(false);
}

void PlayerPanel::playFailed(const QString &reason)
{
    m_c.positionTimer->stop();
    m_c.view->clearPicture();
    m_c.TrackProgress->setEnabled(false);
    m_state = State::Stopped;
    m_paused = false;
    // Pausing hides Play, so a failure that arrives during a pause has to bring it back.
    m_c.BtnPlay->show();
    showClipButtons(false);
    const QString text = QStringLiteral("Cannot play ") + m_playingName + QStringLiteral(": ") + reason;
    setViewName(text, kPlayingColour);
    m_form.logInfo(text);
}

// Does nothing while no file is loaded, so the label keeps its last text. The length and frame
// size are stored because graphComplete and showPosition use them later.
void PlayerPanel::TrackProgressTimer()
{
    if (!m_player->hasFile())
        return;
    m_length = m_player->duration();
    m_frameSize = m_player->videoSize();
    showPosition(m_player->position(), m_length);
}

void PlayerPanel::showPosition(double position, double duration)
{
    // The cast cuts off the fraction, so 12.9 seconds count as 12. positionSeconds falls back on
    // this reading when the player has no file.
    m_position = clockReading(qint64(position));
    const QString frameSize =
        m_frameSize.isEmpty() ? QString()
                              : QStringLiteral("%1x%2").arg(m_frameSize.width()).arg(m_frameSize.height());
    // Stays empty when no row is followed. Column 0 is skipped, and the loop ends at the smaller
    // of the row's and the list's column counts.
    QStringList subItems;
    if (const QTreeWidgetItem *row = m_form.ui().LvInput->followedRow()) {
        // The list's own columns (a probe run twice appends its figures again, out of sight).
        for (int c = 1; c < std::min(row->columnCount(), m_form.lvInput()->columnCount()); ++c)
            subItems << row->text(c);
    }
    m_c.lblShowTime->setText(positionLabel(position, duration, frameSize, subItems));
    // A bar held by the user is left alone, or the timer would pull it away during a drag.
    // Otherwise 30 seconds of 120 give int(30 / 120 * 1000) = 250. The test for a positive
    // duration also guards the division.
    if (duration > 0 && !m_c.TrackProgress->isSliderDown()) {
        const QSignalBlocker quiet(m_c.TrackProgress);
        m_c.TrackProgress->setValue(int(position / duration * kProgressSteps));
    }
}

// The player and the label get the same rate, so they cannot disagree. playClip calls this too, to
// apply the slider to a new clip.
void PlayerPanel::TrackSpeedChanged()
{
    const double rate = playbackRate(m_c.TrackSpeed->value());
    m_player->setSpeed(rate);
    m_c.Label18->setText(speedLabel(rate));
}

// playerVolume converts the slider's 0 to 10000 into the value handed to the player.
void PlayerPanel::TrackVolumeChange()
{
    m_player->setVolume(playerVolume(m_c.TrackVolume->value()));
}

// Whole seconds, rounded down: the live position while a file is loaded, otherwise the last one
// shown.
qint64 PlayerPanel::positionSeconds() const
{
    return m_player->hasFile() ? qint64(m_player->position()) : readingSeconds(m_position);
}

// Passes the clip's length as well, because both marks are set here; the end button sets the end
// alone.
void PlayerPanel::btnSetStartTimeClick()
{
    m_form.setStartAndEndTime(startMarks(positionSeconds(), qint64(m_player->duration())));
}

void PlayerPanel::btnSetEndTimeClick()
{
    m_form.setEndTime(endMark(positionSeconds()));
}

void PlayerPanel::BtnCaptureFrameClick()
{
    if (m_playingPath.isEmpty() || !m_player->hasFile())
        return;
    // The picture is named after the clip on screen, which is the one playing.
    const QString folder = m_form.folders().saveConvert;
    // Worked out before the folder is checked, since the failure text needs it too.
    const QString base = snapshotBaseName(folder, m_playingPath);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        reportSnapshot(failedToSaveText(base, QStringLiteral("the save folder cannot be made")), false);
        return;
    }
    // Tested before the job check, so a running ffmpeg snapshot does not block a picture that the
    // player can give.
    if (snapshotFromPlayer(m_playingPath)) {
        saveFrameFromPlayer(base);
        return;
    }
    // A second snapshot while one is being taken is dropped.
    if (m_form.jobs().isRunning(jobname::CaptureImage))
        return;
    // The picture's name is taken at once (created empty): another snapshot or program meanwhile is
    // given the next one, and ffmpeg writes into it.
    QString error;
    const ClaimedFile claim = claimFreeName(base, false, false, &error);
    if (!claim.claimed()) {
        reportSnapshot(failedToSaveText(base, error), false);
        return;
    }
    // From here on startCaptureJob answers for the claimed name: it is either filled with a
    // picture or released.
    startCaptureJob(claim);
}

void PlayerPanel::saveFrameFromPlayer(const QString &base)
{
    QString error;
    const QImage frame = m_player->grabFrame(&error);
    // Nothing has been claimed yet, so the name in the message is just the next free one and no
    // file has to be removed.
    if (frame.isNull()) {
        reportSnapshot(failedToSaveText(nextFreeName(base), error), false);
        return;
    }
    // Writing the picture takes its name (a new file only): a name taken meanwhile gives the next.
    const QString output = claimNextFreeName(base, false, false, pathTaken, [&](const QString &name) {
        // Returns whether the picture was written, and leaves the reason for a failure in error,
        // which the message below uses.
        return writeJpeg(frame, name, 97, &error);
    });
    if (output.isEmpty()) {
        reportSnapshot(failedToSaveText(nextFreeName(base), error), false);
        return;
    }
    reportSnapshot(savedAsText(output, QFileInfo(output).size()), true);
}

// Runs ffmpeg on the clip's file to write into the claimed name, and returns at once. The result
// is reported from onComplete.
void PlayerPanel::startCaptureJob(const ClaimedFile &claim)
{
    const QString output = claim.path;
    // The position is read once, here, so playback going on while ffmpeg works does not change
    // which frame is asked for.
    const Command command =
        captureImageCommand(ToolPaths{startupState().systemFolder}.ffmpeg24503Head(),
                            snapshotPositionText(m_player->position()), m_playingPath, output);
    JobHandlers handlers;
    // The job may end after the panel is gone. The QPointer is then null and the handler returns
    // without touching any member.
    QPointer<PlayerPanel> self(this);
    handlers.onComplete = [self, claim, output](const JobEnd &end) {
        if (!self)
            return;
        forgetUnfinished(self.data());
        self->m_form.logInfo(QStringLiteral("DosCmdCaptureImage."));
        self->m_form.ui().BtnCaptureFrame->setEnabled(true);
        const QFileInfo written(output);
        // The claimed file exists from the start, so its existence alone proves nothing. The size
        // decides: an untouched claim of 0 bytes is a failure.
        if (written.exists() && written.size() >= 2) {
            self->reportSnapshot(savedAsText(output, written.size()), true);
            return;
        }
        releaseClaim(claim); // an empty picture from the failed run, while it is still ours
        self->reportSnapshot(failedToSaveText(output, end.canceled ? QStringLiteral("canceled")
                                                                   : captureFailureReason(end.text)),
                             false);
    };
    m_form.logInfo(command.displayText());
    // A crash before ffmpeg wrote leaves the empty name for the next start to clear.
    journal::Entry unfinished;
    unfinished.what = QStringLiteral("snapshot");
    unfinished.source = m_playingPath;
    // The device and inode identify the file itself, not just a path that another file could take
    // later.
    unfinished.claims << journal::Claim{claim.path, claim.device, claim.inode};
    // Recorded before the job starts, so ffmpeg never runs with a name that the journal does not
    // know.
    recordUnfinished(this, unfinished);
    if (m_form.jobs().startJob(jobname::CaptureImage, command, handlers)) {
        m_form.ui().BtnCaptureFrame->setEnabled(false);
        return;
    }
    // No job is running, so the journal entry and the claimed name are given up here.
    forgetUnfinished(this);
    releaseClaim(claim);
    reportSnapshot(failedToSaveText(output, QStringLiteral("ffmpeg24503 could not be started")), false);
}

void PlayerPanel::reportSnapshot(const QString &text, bool saved)
{
    // The status bar shows outside test mode only; the message line tells everyone.
    m_form.setStatus(1, text);
    m_form.setConvertString(text);
    if (!saved)
        m_form.logInfo(text);
}

// Changes visibility only; whether the snapshot button is enabled is handled separately, by the
// snapshot job, playClip and the pause button.
void PlayerPanel::showClipButtons(bool show)
{
    const ConvertFormUi &ui = m_form.ui();
    for (QPushButton *b : {ui.BtnCaptureFrame, ui.btnSetStartTime, ui.btnSetEndTime})
        b->setVisible(show);
}

// Sets black text along with the background, because a theme's light text would be hard to read on
// yellow or aqua.
void PlayerPanel::setViewName(const QString &text, const QColor &colour)
{
    QLabel *label = m_form.ui().lblViewName;
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(pal);
    label->setText(text);
}

void PlayerPanel::showPlayingName()
{
    setViewName(QStringLiteral("Playing: ") + m_playingName, kPlayingColour);
}

bool PlayerPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Pointing at (or tabbing to) a clip button says what it does.
    const ConvertFormUi &ui = m_form.ui();
    const QEvent::Type type = event->type();
    // Focus counts when the keyboard moved it, not when a click or a disabled button moved it.
    const bool byKeyboard = (type == QEvent::FocusIn || type == QEvent::FocusOut) &&
                            (static_cast<QFocusEvent *>(event)->reason() == Qt::TabFocusReason ||
                             static_cast<QFocusEvent *>(event)->reason() == Qt::BacktabFocusReason);
    // byKeyboard is true for focus arriving and leaving alike, so the type has to be tested again
    // here.
    if (type == QEvent::Enter || (type == QEvent::FocusIn && byKeyboard)) {
        if (watched == ui.BtnCaptureFrame)
            setViewName(QStringLiteral("Click on this button will capture the current playing frame !"),
                        kHoverColour);
        else if (watched == ui.btnSetStartTime)
            setViewName(
                QStringLiteral("Click on this caption to set the Start time for partial video conversion !"),
                kHoverColour);
        else if (watched == ui.btnSetEndTime)
            setViewName(
                QStringLiteral("Click on this caption to set the End time for partial video conversion !"),
                kHoverColour);
    } else if (type == QEvent::Leave || (type == QEvent::FocusOut && byKeyboard)) {
        if (watched == ui.BtnCaptureFrame || watched == ui.btnSetStartTime || watched == ui.btnSetEndTime)
            showPlayingName();
    }
    // The event is only watched, not consumed: the base class returns false, so the button still
    // gets it.
    return QObject::eventFilter(watched, event);
}

} // namespace qm
