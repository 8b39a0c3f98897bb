/*
 * Shows the recorder's small panel window and turns its controls into calls on a RecordingSession.
 * The constructor builds the controls, loads the stored choices and then calls the select handlers
 * itself, so that the chosen rate and quality reach the members and the status panels. A record
 * click goes through the size form, whose recordRequested signal starts BeginRecording(), or on
 * Wayland straight to the portal recording; m_busy and joining() hold off a second start and
 * playback. Status texts pass through setPanel() and setStatusLabel(), which also keep the screen
 * reader texts and the window's height in step.
 */
#include "recorder/camform.h"

#include "core/capturetiming.h"
#include "platform/desktopnotifier.h"
#include "platform/settingsstore.h"
#include "platform/startupstate.h"
#include "platform/system.h"
#include "recorder/compressortable.h"
#include "recorder/sizeform.h"
#include "recorder/topform.h"
#include "runner/childlauncher.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace qm
{

namespace
{

// A glyph from the program's background folder when it is installed, else the style's own.
QIcon glyph(const QString &name, QStyle::StandardPixmap fallback, const QStyle *style)
{
    // The name is appended without a separator, so programFolder has to end with a slash.
    const QString path = startupState().programFolder + QStringLiteral("background/") + name;
    return QFileInfo::exists(path) ? QIcon(path) : style->standardIcon(fallback);
}

} // namespace

TCamForm::TCamForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("CamForm"));
    // The form's caption until the first recording; from then on the caption is the status.
    setWindowTitle(QStringLiteral("Screen Video Capture"));
    // A fixed copy of the first caption: it stays the window's spoken name, and the title of its
    // message boxes, when the caption turns into the status.
    setAccessibleName(windowTitle());
    // Alpha 200 of 255: the desktop shows through a little.
    setWindowOpacity(200.0 / 255.0);

    // The session gets no parent, so Qt does not delete it with the window; the destructor hands
    // it over with release() instead.
    m_session = new RecordingSession;
    m_topForm = new TTopForm(this);
    m_runNotifier = new RunEndNotifier(this);
    connectSession();

    buildControls();

    // FormCreate.
    m_captureFolder = qm::captureFolder(startupState().systemRoot);
    QDir().mkpath(m_captureFolder);
    LoadSettings();
    // The lists are connected to activated, which setCurrentIndex() does not emit, so the handlers
    // are called by hand here. The quality comes second and its text replaces the frame interval
    // in the first panel.
    comboFpsSelect(m_comboFps->currentIndex());
    comboRecQualitySelect(m_comboRecQuality->currentIndex());
    setStatusLabel(saveToText(m_captureFolder));
    CompressorTable &table = CompressorTable::shared();
    // The connection is made before build() is called, so a table that becomes ready at once is
    // not missed.
    connect(&table, &CompressorTable::ready, this, &TCamForm::fillCompressors);
    if (table.isReady())
        fillCompressors();
    else
        table.build();
}

TCamForm::~TCamForm()
{
    // FormDestroy. The session goes on without the window until its recording is complete.
    disconnect(m_session, nullptr, this, nullptr);
    // The signals were cut off first, so a session that works on cannot call into a window that is
    // being destroyed.
    m_session->release();
    m_session = nullptr;
    // The child controls can still be read here: QWidget deletes them after this body has ended.
    SaveSettings();
}

void TCamForm::buildControls()
{
    // Makes a button with its text, object name and icon. The spoken name is trimmed because the
    // pause text carries trailing spaces.
    const auto button = [this](const QString &text, const char *name, QStyle::StandardPixmap icon) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAccessibleName(text.trimmed());
        b->setIcon(style()->standardIcon(icon));
        return b;
    };
    m_btnRecord = button(QStringLiteral("Record"), "btnRecord", QStyle::SP_DialogYesButton);
    m_btnStop = button(QStringLiteral("Stop"), "btnStop", QStyle::SP_MediaStop);
    m_btnPause = button(QStringLiteral("Pause   "), "btnPause", QStyle::SP_MediaPause);
    // The tag holds the pause state: 0 while running, 1 while paused. The stop and pause handlers
    // decide by it, not by the button's text.
    m_btnPause->setProperty("tag", 0);
    m_btnExit = button(QStringLiteral("Hide"), "btnExit", QStyle::SP_TitleBarMinButton);
    m_btnPlayCapture = button(QStringLiteral("Play"), "btnPlayCapture", QStyle::SP_MediaPlay);
    m_btnPause->setIcon(glyph(QStringLiteral("mpause.bmp"), QStyle::SP_MediaPause, style()));
    connect(m_btnRecord, &QPushButton::clicked, this, &TCamForm::btnRecordClick);
    connect(m_btnStop, &QPushButton::clicked, this, &TCamForm::btnStopClick);
    connect(m_btnPause, &QPushButton::clicked, this, &TCamForm::btnPauseClick);
    connect(m_btnExit, &QPushButton::clicked, this, &TCamForm::btnExitClick);
    connect(m_btnPlayCapture, &QPushButton::clicked, this, &TCamForm::btnPlayCaptureClick);

    m_lblPause = new QLabel(QStringLiteral("Stat:"), this);
    m_lblPause->setObjectName(QStringLiteral("lblPause"));
    m_lblPause->setAccessibleName(QStringLiteral("Status"));
    m_lblPause->setAccessibleDescription(m_lblPause->text());
    m_lblPause->setWordWrap(true);
    m_lblPause->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_lblPause->setMinimumWidth(280);

    const auto check = [this](const QString &text, const char *name) {
        auto *c = new QCheckBox(text, this);
        c->setObjectName(QLatin1String(name));
        c->setAccessibleName(text);
        return c;
    };
    m_chkBoxCursor = check(QStringLiteral("Include Cursor"), "chkBoxCursor");
    m_chkboxAudio = check(QStringLiteral("Include Audio"), "chkboxAudio");
    m_chkboxMinimize = check(QStringLiteral("Minimize on Record"), "chkboxMinimize");
    m_chkboxTargetOntop = check(QStringLiteral("Force Window Ontop"), "chkboxTargetOntop");
    auto *label2 = new QLabel(QStringLiteral("(Use Snap to Window)"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    m_chkboxTargetOntop->setAccessibleDescription(label2->text());

    m_groupBox3 = new QGroupBox(this);
    m_groupBox3->setObjectName(QStringLiteral("GroupBox3"));
    m_groupBox3->setAccessibleName(QStringLiteral("Capture timer"));
    // The box covers part of the background, so its mouse presses go to eventFilter(), which lets
    // the panel be dragged there as well.
    m_groupBox3->installEventFilter(this);
    m_chkboxScreenRecTimer = new QCheckBox(QStringLiteral("Enable Capture Timer"), m_groupBox3);
    m_chkboxScreenRecTimer->setObjectName(QStringLiteral("chkboxScreenRecTimer"));
    m_chkboxScreenRecTimer->setAccessibleName(m_chkboxScreenRecTimer->text());
    // Returns the spin box with its label, because the grid below places them in separate cells.
    // The label is the box's buddy, which ties the caption to it.
    const auto spin = [this](const char *name, int max, int value, const QString &caption) {
        auto *s = new QSpinBox(m_groupBox3);
        s->setObjectName(QLatin1String(name));
        s->setRange(0, max);
        s->setValue(value);
        s->setAccessibleName(QStringLiteral("Timer ") + caption);
        auto *label = new QLabel(caption, m_groupBox3);
        label->setBuddy(s);
        return std::make_pair(s, label);
    };
    // Hours run from 0 to 99, minutes and seconds from 0 to 59; the timer starts at 15 seconds.
    // captureTimer() reads the three boxes in this order.
    const auto [edit5, hour] = spin("Edit5", 99, 0, QStringLiteral("Hour"));
    const auto [edit6, min] = spin("Edit6", 59, 0, QStringLiteral("Min"));
    const auto [edit7, sec] = spin("Edit7", 59, 15, QStringLiteral("Sec"));
    m_edit5 = edit5;
    m_edit6 = edit6;
    m_edit7 = edit7;
    auto *elapsed = new QLabel(QStringLiteral("Elapsed Time:"), m_groupBox3);
    // Eight places hold the longest time the timer can be set to, "99:59:59", as a colon takes a
    // place too.
    m_captureCounter = new QLCDNumber(8, m_groupBox3);
    m_captureCounter->setObjectName(QStringLiteral("CaptureCounter"));
    m_captureCounter->setAccessibleName(QStringLiteral("Elapsed time"));
    m_captureCounter->setSegmentStyle(QLCDNumber::Flat);
    showElapsed(0);
    m_captureCounter->setMinimumHeight(24);
    elapsed->setBuddy(m_captureCounter);
    auto *timerGrid = new QGridLayout(m_groupBox3);
    timerGrid->addWidget(m_chkboxScreenRecTimer, 0, 0, 1, 6);
    timerGrid->addWidget(m_edit5, 1, 0);
    timerGrid->addWidget(hour, 1, 1);
    timerGrid->addWidget(m_edit6, 1, 2);
    timerGrid->addWidget(min, 1, 3);
    timerGrid->addWidget(m_edit7, 1, 4);
    timerGrid->addWidget(sec, 1, 5);
    timerGrid->addWidget(elapsed, 2, 0, 1, 3);
    timerGrid->addWidget(m_captureCounter, 2, 3, 1, 3);

    m_comboFps = new QComboBox(this);
    m_comboFps->setObjectName(QStringLiteral("comboFps"));
    m_comboFps->setAccessibleName(QStringLiteral("Frame rate"));
    // The row number is the setting itself: it is stored by SaveSettings() and given to
    // frameTiming(), so a changed order of rows changes what a stored number means.
    for (int i = 0; i < kFpsEntries; ++i)
        m_comboFps->addItem(fpsEntryText(i));
    m_comboRecQuality = new QComboBox(this);
    m_comboRecQuality->setObjectName(QStringLiteral("comboRecQuality"));
    m_comboRecQuality->setAccessibleName(QStringLiteral("Video quality"));
    for (int i = 0; i < kQualityEntries; ++i)
        m_comboRecQuality->addItem(qualityEntryText(i));
    auto *label1 = new QLabel(QStringLiteral("Compressor"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    m_videoCompressor = new QComboBox(this);
    m_videoCompressor->setObjectName(QStringLiteral("VideoCompressor"));
    m_videoCompressor->setAccessibleName(QStringLiteral("Compressor"));
    label1->setBuddy(m_videoCompressor);
    // activated is emitted for the user's choices only, so filling a list or restoring its row
    // from code does not run these handlers.
    connect(m_comboFps, &QComboBox::activated, this, &TCamForm::comboFpsSelect);
    connect(m_comboRecQuality, &QComboBox::activated, this, &TCamForm::comboRecQualitySelect);
    connect(m_videoCompressor, &QComboBox::activated, this, &TCamForm::VideoCompressorSelect);

    // The object names count from 1, while setPanel() and statusPanel() count from 0.
    for (int i = 0; i < 2; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i + 1));
        m_panels[i]->setAccessibleName(QStringLiteral("Status panel %1").arg(i + 1));
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        // A reason can be long ("Recording without sound: ..."): it wraps instead of being cut.
        m_panels[i]->setWordWrap(true);
    }
    m_panels[0]->setMinimumWidth(140);
    m_panels[1]->setMinimumWidth(150);

    // PopupCapture: the window's context menu (right click, the menu key or Shift+F10).
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupCapture"));
    QAction *open = m_popup->addAction(QStringLiteral("Open Save Video Folder"));
    open->setObjectName(QStringLiteral("mnOpenCaptureFolder"));
    m_popup->addSeparator();
    QAction *sound = m_popup->addAction(QStringLiteral("Configure Sound Recording"));
    sound->setObjectName(QStringLiteral("mnConfigureSound"));
    m_popup->addSeparator();
    QAction *exit = m_popup->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("mnExit"));
    connect(open, &QAction::triggered, this, &TCamForm::mnOpenCaptureFolderClick);
    connect(sound, &QAction::triggered, this, &TCamForm::mnConfigureSoundClick);
    connect(exit, &QAction::triggered, this, &TCamForm::mnExitClick);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_popup->popup(mapToGlobal(pos)); });

    // The panel has no caption bar: Alt+Shift+arrows move it by 10 pixels, as dragging does.
    const std::pair<Qt::Key, QPoint> moves[] = {
        {Qt::Key_Left, {-10, 0}}, {Qt::Key_Right, {10, 0}}, {Qt::Key_Up, {0, -10}}, {Qt::Key_Down, {0, 10}}};
    for (const auto &[key, step] : moves) {
        auto *move = new QAction(this);
        move->setShortcut(QKeySequence(Qt::ALT | Qt::SHIFT | key));
        move->setShortcutContext(Qt::WindowShortcut);
        // The step is captured by value because the table of moves is gone when the shortcut
        // fires. this->move is needed since the local action named move hides the window's method.
        connect(move, &QAction::triggered, this, [this, step] { this->move(pos() + step); });
        // The action is in no menu; adding it to the window is what makes its shortcut work.
        addAction(move);
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    for (QPushButton *b : {m_btnRecord, m_btnStop, m_btnPause, m_btnExit, m_btnPlayCapture})
        buttons->addWidget(b);
    auto *checks = new QGridLayout;
    checks->addWidget(m_chkBoxCursor, 0, 0);
    checks->addWidget(m_chkboxAudio, 0, 1);
    checks->addWidget(m_chkboxMinimize, 1, 0);
    checks->addWidget(m_chkboxTargetOntop, 1, 1);
    checks->addWidget(label2, 2, 1);
    auto *lists = new QGridLayout;
    lists->addWidget(m_comboFps, 0, 0);
    lists->addWidget(m_comboRecQuality, 0, 1);
    lists->addWidget(label1, 1, 0);
    lists->addWidget(m_videoCompressor, 1, 1);
    auto *status = new QHBoxLayout;
    status->setSpacing(2);
    status->addWidget(m_panels[0], 1);
    status->addWidget(m_panels[1], 1);

    // Giving the window as parent installs this as its layout, the one that makeRoom() measures
    // later.
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(6, 6, 6, 2);
    main->addLayout(buttons);
    main->addWidget(m_lblPause);
    main->addLayout(checks);
    main->addWidget(m_groupBox3);
    main->addLayout(lists);
    main->addLayout(status);

    // Tab order: the buttons, the choices, the timer, the lists.
    QWidget *order[] = {
        m_btnRecord,      m_btnStop,     m_btnPause,       m_btnExit,           m_btnPlayCapture,
        m_chkBoxCursor,   m_chkboxAudio, m_chkboxMinimize, m_chkboxTargetOntop, m_chkboxScreenRecTimer,
        m_edit5,          m_edit6,       m_edit7,          m_comboFps,          m_comboRecQuality,
        m_videoCompressor};
    // Each call links two neighbours, so the loop starts at 1 and goes forward: 16 widgets give 15
    // links.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TCamForm::placeAtDefault()
{
    // A frameless window: its frame is its geometry, known once the layout has set its size.
    adjustSize();
    const QScreen *screen = this->screen() ? this->screen() : QApplication::primaryScreen();
    if (!screen)
        return;
    // The default position is worked out from widths and heights alone, so the screen's own corner
    // is added. On a screen that begins at x = 1920, a default left of 100 becomes 2020.
    const QRect area = screen->geometry();
    move(area.left() + defaultCamLeft(area.width(), frameGeometry().width()),
         area.top() + defaultCamTop(area.height(), frameGeometry().height()));
}

void TCamForm::LoadSettings()
{
    RegistryKey key;
    // The struct's own defaults stay in force when the key cannot be opened.
    CamSettings s;
    if (key.open(Hive::CurrentUser, quillmoorKey())) {
        // Tells a missing value from a stored 0: a missing one gives nullopt, and each setting
        // below picks its own fallback.
        const auto read = [&](const char *name) -> std::optional<int> {
            if (!key.valueExists(QLatin1String(name)))
                return std::nullopt;
            return key.readInteger(QLatin1String(name));
        };
        s.left = read(kCamLeft);
        s.top = read(kCamTop);
        // A stored row number may not fit the list, so it passes through the range check, as does
        // the fallback.
        s.fpsIndex = validFpsIndex(read(kRecFps).value_or(s.fpsIndex));
        s.qualityIndex = validQualityIndex(read(kRecQuality).value_or(s.qualityIndex));
        // Once the key is open, a missing flag means off, and any number but 0 means on.
        s.timer = read(kRecTimer).value_or(0) != 0;
        s.cursor = read(kRecCursor).value_or(0) != 0;
        s.audio = read(kRecAudio).value_or(0) != 0;
        s.minimize = read(kRecMinimize).value_or(0) != 0;
    }
    // A position counts only when both halves are stored; with one of them missing the window goes
    // to its default place.
    if (s.left && s.top)
        move(*s.left, *s.top);
    else
        placeAtDefault();
    m_comboFps->setCurrentIndex(s.fpsIndex);
    m_comboRecQuality->setCurrentIndex(s.qualityIndex);
    m_chkboxScreenRecTimer->setChecked(s.timer);
    m_chkBoxCursor->setChecked(s.cursor);
    m_chkboxAudio->setChecked(s.audio);
    m_chkboxMinimize->setChecked(s.minimize);
}

// The compressor, the on-top choice and the timer's hours, minutes and seconds are not written
// here. Without write access to the key, the choices are dropped without a message.
void TCamForm::SaveSettings()
{
    RegistryKey key;
    if (!key.open(Hive::CurrentUser, quillmoorKey(), RegistryKey::Access::Full, true))
        return;
    key.writeInteger(QLatin1String(kCamLeft), pos().x());
    key.writeInteger(QLatin1String(kCamTop), pos().y());
    key.writeInteger(QLatin1String(kRecFps), m_comboFps->currentIndex());
    key.writeInteger(QLatin1String(kRecQuality), m_comboRecQuality->currentIndex());
    key.writeFlag(QLatin1String(kRecTimer), m_chkboxScreenRecTimer->isChecked());
    key.writeFlag(QLatin1String(kRecCursor), m_chkBoxCursor->isChecked());
    key.writeFlag(QLatin1String(kRecAudio), m_chkboxAudio->isChecked());
    key.writeFlag(QLatin1String(kRecMinimize), m_chkboxMinimize->isChecked());
}

void TCamForm::setSizeForm(TSizeForm *sizeForm)
{
    // The old form is cut off first, so that after a change only the current form can start a
    // recording. A null form just ends the connection.
    if (m_sizeForm)
        disconnect(m_sizeForm, nullptr, this, nullptr);
    m_sizeForm = sizeForm;
    if (sizeForm)
        connect(sizeForm, &TSizeForm::recordRequested, this, &TCamForm::BeginRecording);
}

// Runs from the constructor when the table is ready by then, else on its ready signal. The index
// is copied by hand because a row set from code does not reach VideoCompressorSelect(); -1 means
// that the table has no default.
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
    // A rate has two sides, the interval between grabs and the playback rate, and each gets a
    // panel.
    const FrameTiming t = frameTiming(index);
    setPanel(0, recordMsText(t.intervalMs));
    setPanel(1, playbackFpsText(t.playbackRate));
}

void TCamForm::comboRecQualitySelect(int index)
{
    m_quality = qualityValue(index);
    // This shares the first panel with the frame interval: the panel shows whichever of the two
    // was chosen last.
    setPanel(0, qualityText(m_quality));
}

void TCamForm::VideoCompressorSelect(int index)
{
    m_compressorIndex = index;
}

void TCamForm::btnRecordClick()
{
    if (m_busy || joining())
        return;
    if (usesPortal()) {
        // Wayland: the desktop's own dialog chooses what is recorded.
        if (m_sizeForm)
            m_sizeForm->hide();
        beginPortalRecording();
        return;
    }
    if (!m_sizeForm)
        return;
    // A window snapped to for an earlier recording is dropped before the form is used again.
    m_sizeForm->clearSnappedWindow();
    // Recording takes two clicks: the first shows the size form, the second, with the form
    // visible, is passed on to the form's own record handler.
    if (m_sizeForm->isVisible())
        m_sizeForm->btnRecordSizeClick();
    else
        m_sizeForm->show();
}

void TCamForm::btnStopClick()
{
    // The button goes back to "Pause" here, since the recording ends without a click on "Resume".
    if (m_btnPause->property("tag").toInt() == 1)
        setPauseButton(false);
    // A paused recording is resumed first, so that its threads can end.
    m_session->resume();
    StopRecording();
}

void TCamForm::btnPauseClick()
{
    if (!m_busy)
        return;
    // The button is both the switch and its state: tag 0 leads to a pause, any other value to a
    // resume.
    if (m_btnPause->property("tag").toInt() == 0) {
        setPauseButton(true);
        m_session->pause();
    } else {
        setPauseButton(false);
        m_session->resume();
    }
}

// Changes the look and the tag together and leaves the session alone; the callers pause or resume
// it themselves.
void TCamForm::setPauseButton(bool paused)
{
    m_btnPause->setProperty("tag", paused ? 1 : 0);
    m_btnPause->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause   "));
    m_btnPause->setAccessibleName(m_btnPause->text().trimmed());
    m_btnPause->setIcon(paused ? glyph(QStringLiteral("Clock.bmp"), QStyle::SP_MediaPlay, style())
                               : glyph(QStringLiteral("mpause.bmp"), QStyle::SP_MediaPause, style()));
}

void TCamForm::btnExitClick()
{
    // The window is hidden, not closed, so a running recording goes on. The size form stays as it
    // is during a recording and is hidden with the panel otherwise.
    hide();
    if (!recording()->isRecording() && m_sizeForm)
        m_sizeForm->hide();
}

void TCamForm::btnPlayCaptureClick()
{
    if (m_busy || joining())
        return;
    const QString output = outputPath();
    // The path can be empty, or its file may have been moved or deleted since; both end in a
    // message instead of a failed start of the player.
    if (output.isEmpty() || !QFileInfo::exists(output)) {
        showMessage(missingCaptureText(output));
        return;
    }
    // An opener that has been set takes the place of the desktop's own way of opening, here for
    // the file and in the next handler for the folder.
    if (m_opener)
        m_opener(output);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(output));
}

void TCamForm::mnOpenCaptureFolderClick()
{
    // The folder was made at start-up but may have been deleted since; mkpath() does nothing when
    // it is there.
    QDir().mkpath(m_captureFolder);
    if (m_opener)
        m_opener(m_captureFolder);
    else
        openInFileManager(m_captureFolder);
}

void TCamForm::mnConfigureSoundClick()
{
    // The desktop's sound settings: the PulseAudio volume control when installed, else the
    // desktop's own panel.
    struct Tool {
        const char *program;
        QStringList args;
    };
    // The order is the preference: the first program that is both found and started ends the
    // search.
    const Tool tools[] = {
        {"pavucontrol", {QStringLiteral("--tab=2")}},
        {"pavucontrol-qt", {}},
        {"gnome-control-center", {QStringLiteral("sound")}},
        {"systemsettings", {QStringLiteral("kcm_pulseaudio")}},
        {"xfce4-pulseaudio-plugin", {}},
        {"mate-volume-control", {}},
    };
    bool started = false;
    for (const Tool &t : tools) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(t.program));
        // A program that is installed but does not start counts as not found, and the next one is
        // tried.
        if (!program.isEmpty() && ChildLauncher::startUnwatched(commandOf(program, t.args))) {
            started = true;
            break;
        }
    }
    // The help text is shown in either case; the advice to install a program is put before it only
    // when none was started.
    QString text = soundSetupHelpText();
    if (!started)
        text = QStringLiteral("No sound settings program was found; \"pavucontrol\" is a good one to "
                              "install.\r\n\r\n") +
               text;
    showMessage(text);
}

void TCamForm::mnExitClick()
{
    // The session is finished before the signal goes out, because a receiver may end the program
    // at once.
    m_session->finishNow();
    emit exitRequested();
}

CaptureTimer TCamForm::captureTimer() const
{
    return CaptureTimer{m_edit5->value(), m_edit6->value(), m_edit7->value()};
}

// windowHandle() is null until the native window exists, and startSystemMove() gives false where
// the platform cannot do it; both cases, like the other buttons, fall through to the base class.
void TCamForm::mousePressEvent(QMouseEvent *event)
{
    // FormMouseDown: the panel has no caption bar, so it is dragged by its background.
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove())
        return;
    QWidget::mousePressEvent(event);
}

bool TCamForm::eventFilter(QObject *watched, QEvent *event)
{
    // The event type is tested before the cast, which is valid for mouse events only. True
    // swallows the press, as the window system has taken over the drag.
    if (watched == m_groupBox3 && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && windowHandle() &&
        windowHandle()->startSystemMove())
        return true;
    return QWidget::eventFilter(watched, event);
}

QString TCamForm::statusPanel(int panel) const
{
    // The number indexes the array unchecked: it must be 0 or 1.
    return m_panels[panel]->text();
}

QString TCamForm::statusLabel() const
{
    return m_lblPause->text();
}

void TCamForm::setPanel(int panel, const QString &text)
{
    m_panels[panel]->setText(text);
    m_panels[panel]->setToolTip(text);
    m_panels[panel]->setAccessibleDescription(text);
    // Comes after the new text is set, since the height needed depends on it.
    makeRoom();
}

void TCamForm::setStatusLabel(const QString &text)
{
    m_lblPause->setText(text);
    // The label keeps its name; screen readers read what it says now with it.
    m_lblPause->setAccessibleDescription(text);
    makeRoom();
}

void TCamForm::showElapsed(qint64 seconds)
{
    // Hours are not padded, minutes and seconds take two digits: 3725 seconds give 1, 62 % 60 = 2
    // and 5, shown as "1:02:05".
    const QString text = QStringLiteral("%1:%2:%3")
                             .arg(seconds / 3600)
                             .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    m_captureCounter->display(text);
    // The digits have no text of their own for screen readers: the time is said as text.
    m_captureCounter->setAccessibleDescription(text);
}

void TCamForm::makeRoom()
{
    // Wrapped texts need more height at the window's width: the panel grows downwards rather than
    // cutting a reason short.
    QLayout *l = layout();
    if (!l)
        return;
    // Brings the layout up to date with the text just set, so that the height asked for next is
    // not the old one.
    l->activate();
    const int needed = l->hasHeightForWidth() ? l->totalHeightForWidth(width()) : l->totalSizeHint().height();
    // The window only grows: a shorter text leaves the height as it is, so the panel does not jump
    // with every status.
    if (needed > height())
        resize(width(), needed);
}

void TCamForm::showMessage(const QString &text)
{
    // With a sink set, no box opens and the call does not wait for the user.
    if (m_messageSink)
        m_messageSink(text);
    else
        QMessageBox::information(this, accessibleName(), text);
}

} // namespace qm
