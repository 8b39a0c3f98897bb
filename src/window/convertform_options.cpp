// The option panel of the converter window: the option controls with their items and defaults,
// the rows of lvOption for the current operation, the option handlers and the time fields.
#include "window/convertform.h"

#include "core/probereport.h"
#include "core/videocodecs.h"
#include "runner/videoencoders.h"
#include "window/optionlist.h"
#include "window/sourcelistview.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QThread>

#include <memory>

namespace qm
{

namespace
{

// Creates the option controls once, shows those the current operation needs as rows of lvOption,
// and turns a change of a control into window state followed by a pending-row step.
// rebuildOptionRows moves the existing controls between rows, so their values survive a change of
// operation. The handlers wired in connectOptionHandlers colour a changed box, hand the focus back
// to a list where that applies and then run the step. The time spin boxes go through text fields
// to applyTimeFields, which derives the partial clip. The codec box fills later, when the thread
// of findVideoEncoders has ended.
QComboBox *optionCombo(const QString &name, const QStringList &items, int index, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(items);
    c->setCurrentIndex(index);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(12);
    c->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The drop-down shows the items whole, however narrow the box.
    int widest = 0;
    for (const QString &item : items)
        widest = std::max(widest, c->fontMetrics().horizontalAdvance(item));
    c->view()->setMinimumWidth(widest + 40);
    return c;
}

// The range comes before the value because QSpinBox cuts a value to its current range, 0 to 99 by
// default: a value of 120 with a maximum of 300 would end as 99 in the other order.
QSpinBox *timeSpin(const QString &name, int max, int value, QWidget *parent)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(0, max);
    s->setValue(value);
    s->setAlignment(Qt::AlignRight);
    return s;
}

// Returns the widget and hands its layout out through the third argument, so the caller can add
// the fields. The widget owns the layout; the caller must not delete it.
QWidget *panel(const QString &name, QWidget *parent, QHBoxLayout **layout)
{
    auto *p = new QWidget(parent);
    p->setObjectName(name);
    auto *h = new QHBoxLayout(p);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    *layout = h;
    return p;
}

} // namespace

// The controls get optionHolder, or a panel inside it, as parent, so Qt owns them. EditStartTime
// and EditEncodeTime must exist before this runs, since their texts are read at the end.
void TConvertForm::createOptionControls()
{
    QWidget *h = m_ui.optionHolder;
    m_ui.cBoxConvertType = optionCombo(QStringLiteral("cBoxConvertType"), convertTypeItems(), 0, h);
    // Holds a single entry until the encoders are known. rebuildOptionRows passes on whether there
    // is more than one, so the row can depend on there being a real choice.
    m_ui.cboxVideoCodec =
        optionCombo(QStringLiteral("cboxVideoCodec"), {codecItem(VideoCodec::TypeDefault)}, 0, h);
    m_ui.cboxVideoCodec->setAccessibleName(QStringLiteral("Video Codec"));
    m_ui.comboSizeFavor =
        optionCombo(QStringLiteral("comboSizeFavor"), sizeFavorItems(), kDefaultSizeFavor, h);
    m_ui.cboxVideoQual = optionCombo(QStringLiteral("cboxVideoQual"), videoQualItems(), kDefaultVideoQual, h);
    m_ui.ComboBoxFramePreset =
        optionCombo(QStringLiteral("ComboBoxFramePreset"), framePresetItems(), kDefaultFramePreset, h);
    // A frame size may be typed in ("1000x560").
    m_ui.ComboBoxFramePreset->setEditable(true);
    // Without this, Enter in the editable box would append the typed size as a new item; the list
    // has to keep its fixed items because its notes are recognised by index.
    m_ui.ComboBoxFramePreset->setInsertPolicy(QComboBox::NoInsert);
    m_ui.cboxSharpness = optionCombo(QStringLiteral("cboxSharpness"), sharpnessItems(), kDefaultSharpness, h);
    m_ui.cboxIncludeSound = optionCombo(QStringLiteral("cboxIncludeSound"), includeSoundItems(), 0, h);
    m_ui.cboxVolume = optionCombo(QStringLiteral("cboxVolume"), volumeItems(), 0, h);
    QHBoxLayout *coreRow = nullptr;
    m_ui.PanelCpuCore = panel(QStringLiteral("PanelCpuCore"), h, &coreRow);
    m_ui.ComboCpuCore = optionCombo(QStringLiteral("ComboCpuCore"), {}, -1, m_ui.PanelCpuCore);
    m_ui.btnRenderHosts = new QPushButton(QStringLiteral("Render Hosts..."), m_ui.PanelCpuCore);
    m_ui.btnRenderHosts->setObjectName(QStringLiteral("btnRenderHosts"));
    m_ui.btnRenderHosts->setAccessibleName(QStringLiteral("Render Hosts..."));
    coreRow->addWidget(m_ui.ComboCpuCore, 1);
    coreRow->addWidget(m_ui.btnRenderHosts);
    m_ui.ComboAudioType =
        optionCombo(QStringLiteral("ComboAudioType"), audioTypeItems(), kDefaultAudioType, h);
    m_ui.ComboAudioFreg = optionCombo(QStringLiteral("ComboAudioFreg"), audioFreqItems(), 0, h);
    // The default is found by its text, so reordering the bitrates does not change it. If the text
    // were dropped from the list, indexOf would give -1 and the box would start with nothing
    // chosen.
    m_ui.ComboAudioBitrate = optionCombo(QStringLiteral("ComboAudioBitrate"), audioBitrateItems(),
                                         int(audioBitrateItems().indexOf(QStringLiteral("Use default"))), h);

    // This pointer is reused: the following panel() calls point it at their new layout, so fields
    // must be added before the next panel is made.
    QHBoxLayout *l = nullptr;
    m_ui.PanelConvertOption = panel(QStringLiteral("PanelConvertOption"), h, &l);
    m_ui.rbtnPartial = new QRadioButton(QStringLiteral("Partial"), m_ui.PanelConvertOption);
    m_ui.rbtnPartial->setObjectName(QStringLiteral("rbtnPartial"));
    m_ui.rbtnALL = new QRadioButton(QStringLiteral("ALL"), m_ui.PanelConvertOption);
    m_ui.rbtnALL->setObjectName(QStringLiteral("rbtnALL"));
    // The two buttons share a parent, so Qt keeps them exclusive and checking one unchecks the
    // other.
    m_ui.rbtnPartial->setChecked(true);
    l->addWidget(m_ui.rbtnPartial);
    l->addWidget(m_ui.rbtnALL);

    m_ui.PanelSplit = panel(QStringLiteral("PanelSplit"), h, &l);
    m_ui.EditSplitby = timeSpin(QStringLiteral("EditSplitby"), kSplitMax, kSplitMin, m_ui.PanelSplit);
    // timeSpin starts its range at 0, which is right for clock fields, so the lower limit is
    // raised here.
    m_ui.EditSplitby->setMinimum(kSplitMin);
    l->addWidget(m_ui.EditSplitby);

    m_ui.PanelStartTime = panel(QStringLiteral("PanelStartTime"), h, &l);
    m_ui.SpinEditStartH = timeSpin(QStringLiteral("SpinEditStartH"), 23, 0, m_ui.PanelStartTime);
    m_ui.SpinEditStartM = timeSpin(QStringLiteral("SpinEditStartM"), 59, 0, m_ui.PanelStartTime);
    m_ui.SpinEditStartS = timeSpin(QStringLiteral("SpinEditStartS"), 59, 8, m_ui.PanelStartTime);
    for (QSpinBox *s : {m_ui.SpinEditStartH, m_ui.SpinEditStartM, m_ui.SpinEditStartS})
        l->addWidget(s);

    m_ui.PanelEndTime = panel(QStringLiteral("PanelEndTime"), h, &l);
    m_ui.SpinEditEndH = timeSpin(QStringLiteral("SpinEditEndH"), 23, 0, m_ui.PanelEndTime);
    m_ui.SpinEditEndM = timeSpin(QStringLiteral("SpinEditEndM"), 59, 0, m_ui.PanelEndTime);
    m_ui.SpinEditEndS = timeSpin(QStringLiteral("SpinEditEndS"), 59, 23, m_ui.PanelEndTime);
    for (QSpinBox *s : {m_ui.SpinEditEndH, m_ui.SpinEditEndM, m_ui.SpinEditEndS})
        l->addWidget(s);

    m_ui.PanelClipRuntime = panel(QStringLiteral("PanelClipRuntime"), h, &l);
    // Matches the spin box defaults above: from 00:00:08 to 00:00:23 is 15 seconds. No handler
    // works this out during startup, so the defaults have to be changed together.
    m_ui.EditClipRuntime = new QLineEdit(QStringLiteral("00:00:15"), m_ui.PanelClipRuntime);
    m_ui.EditClipRuntime->setObjectName(QStringLiteral("EditClipRuntime"));
    m_ui.EditClipRuntime->setReadOnly(true);
    m_ui.EditClipRuntime->setMinimumWidth(
        m_ui.EditClipRuntime->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 16);
    m_ui.EditClipRuntime->setMaximumWidth(m_ui.EditClipRuntime->minimumWidth() + 20);
    m_ui.EditClipRuntime->installEventFilter(this);
    l->addWidget(m_ui.EditClipRuntime);

    // The partial-clip values as the fields show them at start.
    m_partial.partialSeconds = m_ui.EditEncodeTime->text().toLongLong();
    m_partial.clipRuntimeText = m_ui.EditClipRuntime->text();
    // With a start of 00:00:08 and a length of 15 this gives " -ss 00:00:08 -t 15 ". The blanks at
    // both ends keep it apart from whatever stands next to it in a command.
    m_partial.partialClipOption = QStringLiteral(" -ss ") + m_ui.EditStartTime->text() +
                                  QStringLiteral(" -t ") + m_ui.EditEncodeTime->text() + QStringLiteral(" ");
}

// A separator has no control, so its row is added with a null widget. Where a row holds several
// fields, the panel around them is returned, not a single field.
QWidget *TConvertForm::optionControl(OptionControl control) const
{
    switch (control) {
    case OptionControl::Separator:
        return nullptr;
    case OptionControl::ConvertType:
        return m_ui.cBoxConvertType;
    case OptionControl::SizeFavor:
        return m_ui.comboSizeFavor;
    case OptionControl::FramePreset:
        return m_ui.ComboBoxFramePreset;
    case OptionControl::Sharpness:
        return m_ui.cboxSharpness;
    case OptionControl::IncludeSound:
        return m_ui.cboxIncludeSound;
    case OptionControl::Volume:
        return m_ui.cboxVolume;
    case OptionControl::ConvertOptionPanel:
        return m_ui.PanelConvertOption;
    case OptionControl::StartTimePanel:
        return m_ui.PanelStartTime;
    case OptionControl::EndTimePanel:
        return m_ui.PanelEndTime;
    case OptionControl::ClipRuntimePanel:
        return m_ui.PanelClipRuntime;
    case OptionControl::CpuCore:
        return m_ui.PanelCpuCore;
    case OptionControl::VideoQual:
        return m_ui.cboxVideoQual;
    case OptionControl::SplitPanel:
        return m_ui.PanelSplit;
    case OptionControl::AudioType:
        return m_ui.ComboAudioType;
    case OptionControl::AudioFreq:
        return m_ui.ComboAudioFreg;
    case OptionControl::AudioBitrate:
        return m_ui.ComboAudioBitrate;
    case OptionControl::VideoCodec:
        return m_ui.cboxVideoCodec;
    }
    return nullptr;
}

// Run this again whenever one of the inputs to optionRows changes: operation, sound choice,
// Partial, test mode, core count, or whether there is a choice of codecs. The controls are used
// again after clearRows, so they must outlive it.
void TConvertForm::rebuildOptionRows()
{
    QWidget *focus = QApplication::focusWidget(); // lost while the controls change rows
    OptionList *lv = m_ui.lvOption;
    lv->clearRows(m_ui.optionHolder);
    m_optionRows = optionRows({operation(), m_ui.cboxIncludeSound->currentIndex(), partialTicked(),
                               m_testMode, m_coreCount, m_ui.cboxVideoCodec->count() > 1});
    // as_const keeps the loop from detaching the list, which would copy it if it were shared.
    for (const OptionRow &row : std::as_const(m_optionRows))
        lv->addRow(row.caption, optionControl(row.control));
    orderOptionTabs();
    // The focus goes back only after a choice made by key, and only if the control still has a
    // visible place in the new rows.
    if (m_keyedChoice && focus && focus->isVisible())
        focus->setFocus();
    if (m_startupDone && showingTab() == QLatin1String("Video Source"))
        focusAfterChoice(m_ui.LvInput);
}

// Reads the captions from the list widget itself, while optionRowControls answers from the stored
// m_optionRows; the two agree in order because rebuildOptionRows fills one from the other.
QStringList TConvertForm::optionRowCaptions() const
{
    QStringList captions;
    for (int i = 0; i < m_ui.lvOption->rowCount(); ++i)
        captions << m_ui.lvOption->caption(i);
    return captions;
}

QList<OptionControl> TConvertForm::optionRowControls() const
{
    QList<OptionControl> controls;
    for (const OptionRow &row : m_optionRows)
        controls << row.control;
    return controls;
}

ConvertControls TConvertForm::convertControls() const
{
    ConvertControls c;
    c.startupDone = m_startupDone;
    c.convertType = m_ui.cBoxConvertType->currentText();
    c.sizeFavor = m_ui.comboSizeFavor->currentText();
    c.volumeIndex = m_ui.cboxVolume->currentIndex();
    c.sharpnessIndex = m_ui.cboxSharpness->currentIndex();
    c.soundIndex = m_ui.cboxIncludeSound->currentIndex();
    // Taken as text, not as an index, because a typed frame size has no item of its own.
    c.framePreset = m_ui.ComboBoxFramePreset->currentText();
    c.selectedClip = m_selectedClip.fileName;
    c.videoCodec = codecOfItem(m_ui.cboxVideoCodec->currentText());
    // The render device is filled in for hardware codecs alone; for the others the field keeps its
    // default.
    if (isHardwareCodec(c.videoCodec))
        c.renderDevice = m_vaapiDevice;
    return c;
}

// Looks for encoders on a worker thread so the window stays responsive. The worker writes only to
// Found and never touches the window; the results are copied over after it has finished.
void TConvertForm::findVideoEncoders()
{
    struct Found {
        QStringList encoders;
        VaapiDevice vaapi;
    };
    // Both lambdas hold the shared pointer, so the results live until the last of them is gone,
    // even if the window is closed first.
    auto found = std::make_shared<Found>();
    QThread *thread = QThread::create([found] {
        found->encoders = installedEncoders();
        found->vaapi = findVaapiDevice();
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // With the window as context, this runs in the window's thread, and Qt drops the connection if
    // the window is destroyed before the worker ends.
    connect(thread, &QThread::finished, this, [this, found] {
        m_videoEncoders = found->encoders;
        m_vaapiDevice = found->vaapi.path;
        m_vaapiEncoders = found->vaapi.encoders;
        if (!found->vaapi.problem.isEmpty())
            logInfo(QStringLiteral("No hardware encoding: ") + found->vaapi.problem);
        runGuarded([this] {
            refreshVideoCodecItems();
            // The items are refreshed even during startup, but the pending-row step has to wait
            // until startup is done.
            if (m_startupDone)
                pendingRowStep();
        });
    });
    thread->start();
}

// Depends on the chosen convert type and on the encoders found, so it runs after either changes.
// It never alters m_wantedVideoCodec, which is how the user's wish outlasts a type that does not
// offer it.
void TConvertForm::refreshVideoCodecItems()
{
    QComboBox *box = m_ui.cboxVideoCodec;
    QStringList items;
    for (VideoCodec c : offeredCodecs(m_ui.cBoxConvertType->currentText(), m_videoEncoders, m_vaapiEncoders))
        items << codecItem(c);
    // Taken before the items change, to be compared at the end: going from 1 entry to 4 rebuilds
    // the rows, going from 4 to 3 does not.
    const bool hadRow = box->count() > 1;
    QStringList current;
    for (int i = 0; i < box->count(); ++i)
        current << box->itemText(i);
    if (items != current) {
        box->clear();
        box->addItems(items);
    }
    // The chosen codec comes back when the user returns to a type that holds it.
    const std::optional<VideoCodec> wanted = codecOfWord(m_wantedVideoCodec);
    // With no wish the index is 0. A wish this type does not offer gives -1, which the next line
    // lifts to 0, the first entry.
    const int index = wanted ? int(items.indexOf(codecItem(*wanted))) : 0;
    box->setCurrentIndex(std::max(0, index));
    setLook(box, box->currentIndex() > 0 ? OptionLook::Changed : OptionLook::Neutral);
    if (hadRow != (box->count() > 1))
        rebuildOptionRows();
}

void TConvertForm::cBoxConvertTypeSelect()
{
    // Comes first because the pending step may read the codec box, which must by then hold a codec
    // the new type offers.
    refreshVideoCodecItems();
    pendingRowStep();
}

// Neutral is blue in normal weight and Changed is red and bold; any other look comes out red
// without bold. Both text roles are set because an editable box may draw its text with a different
// role from a fixed one.
void TConvertForm::setLook(QComboBox *box, OptionLook look)
{
    QPalette pal = box->palette();
    const QColor colour = look == OptionLook::Neutral ? QColor(Qt::blue) : QColor(Qt::red);
    pal.setColor(QPalette::Text, colour);
    pal.setColor(QPalette::ButtonText, colour);
    box->setPalette(pal);
    QFont f = box->font();
    f.setBold(look == OptionLook::Changed);
    box->setFont(f);
}

// On tabs other than these two the focus stays where it is; with videoOnly the Audio tab counts
// among those as well.
void TConvertForm::focusShowingList(bool videoOnly)
{
    const QString tab = showingTab();
    if (tab == QLatin1String("Video Source"))
        focusAfterChoice(m_ui.LvInput);
    else if (!videoOnly && tab == QLatin1String("Audio"))
        focusAfterChoice(m_ui.LvAudioIn);
}

void TConvertForm::cboxVolumeSelect()
{
    setLook(m_ui.cboxVolume, volumeLook(m_ui.cboxVolume->currentText()));
    focusShowingList(false);
    pendingRowStep();
}

void TConvertForm::cboxIncludeSoundSelect()
{
    const OptionLook look = includeSoundLook(m_ui.cboxIncludeSound->currentText());
    setLook(m_ui.cboxIncludeSound, look);
    // The tab is shown through showP1Tab, so P1Change does not run: the operation stays and no
    // list build starts here.
    if (look == OptionLook::Changed) {
        showP1Tab(m_ui.AddAudioTab);
        showFolderPanel(m_ui.AddAudioFolderPanel);
    }
    focusShowingList(true);
    // The sound choice is one of the inputs to the rows, so they are rebuilt before the pending
    // step.
    rebuildOptionRows();
    pendingRowStep();
}

void TConvertForm::cboxSharpnessSelect()
{
    // Entries past kLastSharpness cannot stay chosen. The box falls back before its text is read
    // for the look, and setCurrentIndex does not emit activated, so this handler is not entered
    // again.
    if (m_ui.cboxSharpness->currentIndex() > kLastSharpness)
        m_ui.cboxSharpness->setCurrentIndex(kDefaultSharpness);
    setLook(m_ui.cboxSharpness, sharpnessLook(m_ui.cboxSharpness->currentText()));
    focusShowingList(true);
    pendingRowStep();
}

void TConvertForm::ComboBoxFramePresetSelect()
{
    QComboBox *box = m_ui.ComboBoxFramePreset;
    const int index = box->currentIndex();
    // The entries from the first to the last note, both included, are not sizes; picking one
    // selects the default. The text is read only after that.
    if (index >= kFirstFrameNote && index <= kLastFrameNote)
        box->setCurrentIndex(kDefaultFramePreset);
    const QString text = box->currentText();
    // A "Same as" entry leaves the stored aspect alone, while a stated size replaces it with the
    // aspect worked out from the text.
    if (!text.contains(QStringLiteral("Same as"))) {
        const Aspect aspect = aspectOfFrameSize(text);
        m_clipFacts.aspectRatio = aspect.ratio;
        m_clipFacts.aspectOption = aspect.option;
        logInfo(aspect.option);
    }
    setLook(box, framePresetLook(text));
    focusShowingList(true);
    pendingRowStep();
}

void TConvertForm::ComboBoxFramePresetKeyUp()
{
    m_keepFocus = true;
    pendingRowStep();
}

void TConvertForm::audioRateSelect(QComboBox *box)
{
    setLook(box, audioRateLook(box->currentText()));
    focusShowingList(false);
    pendingRowStep();
}

// Keeps the user's choice apart from m_coreCount, which rebuildOptionRows uses to pick the rows.
void TConvertForm::ComboCpuCoreSelect()
{
    m_chosenCoreCount = coreCountFromText(m_ui.ComboCpuCore->currentText());
    pendingRowStep();
}

void TConvertForm::EditSplitbyChange()
{
    // Raised before the split step so that the flag already holds while the step runs.
    m_planOnly = true;
    splitPendingRowStep();
}

void TConvertForm::startTimeChanged()
{
    // The spin boxes are wired without a startup check, so the test is made here.
    if (!m_startupDone)
        return;
    m_ui.EditStartTime->setText(clockFieldsText(m_ui.SpinEditStartH->value(), m_ui.SpinEditStartM->value(),
                                                m_ui.SpinEditStartS->value()));
    applyTimeFields(false);
}

void TConvertForm::endTimeChanged()
{
    if (!m_startupDone)
        return;
    m_ui.EditEndTime->setText(
        clockFieldsText(m_ui.SpinEditEndH->value(), m_ui.SpinEditEndM->value(), m_ui.SpinEditEndS->value()));
    applyTimeFields(true);
}

// Shared by both sides. For 00:00:08 and 00:00:23 the length is 15 seconds, so the clip fields are
// refreshed and the pending step runs. A length of 0 marks a pair of times that cannot be used: it
// is stored, the other partial values keep their last valid content and no step follows.
void TConvertForm::applyTimeFields(bool endSide)
{
    const TimeFieldsResult r = timeFieldsResult(m_ui.EditStartTime->text(), m_ui.EditEndTime->text());
    m_partial.partialSeconds = r.partialSeconds;
    if (r.partialSeconds != 0) {
        // The fields are valid again: the order message has nothing more to say.
        if (m_ui.lblConvertString->text() == kTimeOrderMessage)
            setConvertString(QString());
        m_ui.EditEncodeTime->setText(r.encodeTimeText);
        m_ui.EditClipRuntime->setText(r.clipRuntimeText);
        m_partial.clipRuntimeText = r.clipRuntimeText;
        m_partial.partialClipOption = r.partialClipOption;
        if (!endSide)
            m_keepFocus = true;
        pendingRowStep();
        return;
    }
    // Setting the end hour runs the end side again; the message stays.
    m_ui.SpinEditEndH->setValue(0);
    // setValue signals only a real change, so the extra pass happens at most once: with the hour
    // already at 0 nothing is emitted and the message is set here alone.
    setConvertString(kTimeOrderMessage);
    if (endSide)
        logInfo(kTimeOrderMessage);
}

// QComboBox emits activated for a choice by the user and not for setCurrentIndex, so handlers may
// correct their own box without calling themselves. The startup test sits inside the lambdas
// because it must be made when the signal arrives, not when it is connected.
void TConvertForm::connectOptionHandlers()
{
    const auto onSelect = [this](QComboBox *box, void (TConvertForm::*handler)()) {
        connect(box, &QComboBox::activated, this, [this, handler] {
            if (m_startupDone)
                runGuarded([this, handler] { (this->*handler)(); });
        });
    };
    const auto onSelectPending = [this](QComboBox *box) {
        connect(box, &QComboBox::activated, this, [this] {
            if (m_startupDone)
                runGuarded([this] { pendingRowStep(); });
        });
    };
    onSelect(m_ui.cBoxConvertType, &TConvertForm::cBoxConvertTypeSelect);
    connect(m_ui.cboxVideoCodec, &QComboBox::activated, this, [this] {
        if (!m_startupDone)
            return;
        runGuarded([this] {
            // Remembers the codec as a word, not as an index, because the index changes with the
            // items of the convert type; refreshVideoCodecItems looks it up again.
            m_wantedVideoCodec = codecWord(codecOfItem(m_ui.cboxVideoCodec->currentText()));
            setLook(m_ui.cboxVideoCodec,
                    m_ui.cboxVideoCodec->currentIndex() > 0 ? OptionLook::Changed : OptionLook::Neutral);
            pendingRowStep();
        });
    });
    onSelectPending(m_ui.cboxVideoQual);
    onSelectPending(m_ui.comboSizeFavor);
    onSelectPending(m_ui.ComboAudioType);
    onSelect(m_ui.cboxVolume, &TConvertForm::cboxVolumeSelect);
    onSelect(m_ui.cboxIncludeSound, &TConvertForm::cboxIncludeSoundSelect);
    onSelect(m_ui.cboxSharpness, &TConvertForm::cboxSharpnessSelect);
    onSelect(m_ui.ComboBoxFramePreset, &TConvertForm::ComboBoxFramePresetSelect);
    onSelect(m_ui.ComboCpuCore, &TConvertForm::ComboCpuCoreSelect);
    connect(m_ui.btnRenderHosts, &QPushButton::clicked, this, &TConvertForm::btnRenderHostsClick);
    for (QComboBox *box : {m_ui.ComboAudioFreg, m_ui.ComboAudioBitrate}) {
        connect(box, &QComboBox::activated, this, [this, box] {
            if (m_startupDone)
                runGuarded([this, box] { audioRateSelect(box); });
        });
    }
    // textEdited reports typing only; a text set by the program, for instance by choosing an item,
    // does not come through here.
    connect(m_ui.ComboBoxFramePreset->lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (m_startupDone)
            runGuarded([this] { ComboBoxFramePresetKeyUp(); });
    });
    connect(m_ui.EditSplitby, &QSpinBox::valueChanged, this, [this] {
        if (m_startupDone)
            runGuarded([this] { EditSplitbyChange(); });
    });
    // Unlike activated, valueChanged also fires when the program sets a value. Code that sets
    // several time fields together has to block these signals, or it is judged on a half-set time.
    for (QSpinBox *s : {m_ui.SpinEditStartH, m_ui.SpinEditStartM, m_ui.SpinEditStartS})
        connect(s, &QSpinBox::valueChanged, this, [this] { runGuarded([this] { startTimeChanged(); }); });
    for (QSpinBox *s : {m_ui.SpinEditEndH, m_ui.SpinEditEndM, m_ui.SpinEditEndS})
        connect(s, &QSpinBox::valueChanged, this, [this] { runGuarded([this] { endTimeChanged(); }); });
    // The Partial and ALL buttons share the operation selector's handler.
    for (QRadioButton *rb : {m_ui.rbtnPartial, m_ui.rbtnALL}) {
        // The shared handler rebuilds the rows, which depend on Partial, and can apply the rule
        // for the time mark buttons, which depends on ALL.
        connect(rb, &QRadioButton::clicked, this, [this] { runGuarded([this] { rgSelectProcessClick(); }); });
    }
}

} // namespace qm
