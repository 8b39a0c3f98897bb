// The slideshow window's options and settings: the frame-rate and quality bars, the music file, the
// custom frame size, and the values kept under SOFTWARE\plumex\Quillmoor of the current user.
#include "slideshow/imgvideoform.h"

#include "core/folderrules.h"
#include "core/pathrules.h"
#include "core/slideshowrules.h"
#include "platform/settingsstore.h"
#include "platform/startupstate.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

namespace qm
{

namespace
{

// LoadSettings and SaveSettings share these value names. A renamed one no longer finds what
// earlier sessions stored, and the window position is restored only if its four values are all
// present.
const QString kLeft = QStringLiteral("ImgVideoleft");
const QString kTop = QStringLiteral("ImgVideotop");
const QString kWidth = QStringLiteral("ImgVideoWidth");
const QString kHeight = QStringLiteral("ImgVideoHeight");
const QString kImageType = QStringLiteral("ImageType");
const QString kWithSound = QStringLiteral("WithSound");
const QString kTextWatermark = QStringLiteral("TextWatermark");
const QString kImageFolder = QStringLiteral("ImageFilesFolder");
const QString kSaveFolder = QStringLiteral("SaveImageVideoFolder");
const QString kAudioFile = QStringLiteral("ImageAudioFile");

} // namespace

void TImgVideoForm::TrackBarImgFpsChange()
{
    // The stored text and the label come from the same bar value, so what the user reads matches
    // what inputs() hands to the run.
    const int p = m_ui.TrackBarImgFps->value();
    m_frameRateText = slideshow::frameRateText(p);
    m_ui.LbLImageVidfps->setText(slideshow::frameRateLabel(p));
}

void TImgVideoForm::TrackBarImgAviQualityChange()
{
    const int q = m_ui.TrackBarImgAviQuality->value();
    // As with the frame rate, the run gets this text and never reads the bar itself.
    m_qualityText = slideshow::qualityText(q);
    m_ui.LbLImageVidQual->setText(slideshow::qualityLabel(q));
}

void TImgVideoForm::chkboxImageFrameClick()
{
    const bool ticked = m_ui.chkboxImageFrame->isChecked();
    m_ui.comboImageFrame->setEnabled(ticked);
    // Text changes are ignored while the box is unticked, so the size is taken over at the tick.
    // Unticking leaves m_customFrameSize as it is; inputs() passes the tick separately.
    if (ticked)
        m_customFrameSize = m_ui.comboImageFrame->currentText().trimmed();
}

void TImgVideoForm::btnAddMusicToVideoClick()
{
    // The dialog opens beside the current music file, or in the image folder when none is set.
    const QString start = m_musicFile.isEmpty() ? m_imageFolder : folderPart(m_musicFile);
    const QString path =
        m_openFileSink ? m_openFileSink(start)
                       : QFileDialog::getOpenFileName(this, QStringLiteral("Add Sound to Video"), start);
    if (!path.isEmpty())
        chooseMusicFile(path);
}

void TImgVideoForm::chooseMusicFile(const QString &path)
{
    // The path is kept without a check here; inputs() tests the file when the run asks for it.
    m_musicFile = path;
    m_ui.EditImgMusic->setText(namePart(path));
    setOutputLine(QStringLiteral("Audio file: ") + path);
    m_ui.chkboxAddMusic->setChecked(true);
}

void TImgVideoForm::showMusicName()
{
    // A file that has gone shows the hint, but m_musicFile keeps its path, so the music counts
    // again if the file comes back.
    if (!m_musicFile.isEmpty() && QFileInfo(m_musicFile).isFile())
        m_ui.EditImgMusic->setText(namePart(m_musicFile));
    else
        m_ui.EditImgMusic->setText(QStringLiteral("Click button to add audio file here"));
}

void TImgVideoForm::LoadSettings()
{
    const StartupState &state = startupState();
    // The defaults are set before the key is opened, so they stand when it cannot be opened or
    // when a stored folder fails the path check below.
    m_imageFolder = state.systemRoot;
    m_defaultSaveFolder = state.systemRoot + QStringLiteral("zStore/z ImageVideo/");
    m_saveFolder = m_defaultSaveFolder;
    int imageType = slideshow::kDefaultImageType;
    RegistryKey key;
    if (key.open(Hive::CurrentUser, QString::fromLatin1(kQuillmoorKey))) {
        // The four values are used together or not at all. The lower bounds keep the window
        // usable: a stored width of 120 becomes 300, and a height of 90 becomes 200.
        if (key.valueExists(kLeft) && key.valueExists(kTop) && key.valueExists(kWidth) &&
            key.valueExists(kHeight))
            setGeometry(key.readInteger(kLeft), key.readInteger(kTop), qMax(300, key.readInteger(kWidth)),
                        qMax(200, key.readInteger(kHeight)));
        imageType = key.readInteger(kImageType, slideshow::kDefaultImageType);
        m_ui.chkboxAddMusic->setChecked(key.readFlag(kWithSound));
        m_ui.chkboxImageText->setChecked(key.readFlag(kTextWatermark));
        const QString images = key.readText(kImageFolder);
        if (isFullFolderPath(images))
            m_imageFolder = withTrailingSlash(images);
        const QString save = key.readText(kSaveFolder);
        if (isFullFolderPath(save))
            m_saveFolder = withTrailingSlash(save);
        m_musicFile = key.readText(kAudioFile);
    }
    // The stored number may not fit the box's entries. With five entries, 0 to 4 are kept, while
    // -1 or 5 falls back to the default.
    if (imageType < 0 || imageType >= m_ui.comboImgAviType->count())
        imageType = slideshow::kDefaultImageType;
    m_ui.comboImgAviType->setCurrentIndex(imageType);
    m_ui.ComboImageFolder->setEditText(m_imageFolder);
    // Called for the default folder too, so the box gets a row for it as well as the text.
    chooseSaveFolder(m_saveFolder);
    showMusicName();
    // Comes last because the listing reads the folder and the picture type set above.
    startImageList();
}

void TImgVideoForm::SaveSettings()
{
    RegistryKey key;
    // If the key cannot be opened nothing is saved and no message appears, and the teardown goes
    // on.
    if (!key.open(Hive::CurrentUser, QString::fromLatin1(kQuillmoorKey), RegistryKey::Access::Full, true))
        return;
    // geometry() leaves out the window frame, as setGeometry does on loading, so the two agree.
    const QRect bounds = geometry();
    key.writeInteger(kLeft, bounds.left());
    key.writeInteger(kTop, bounds.top());
    key.writeInteger(kWidth, bounds.width());
    key.writeInteger(kHeight, bounds.height());
    key.writeFlag(kWithSound, m_ui.chkboxAddMusic->isChecked());
    key.writeInteger(kImageType, m_ui.comboImgAviType->currentIndex());
    key.writeFlag(kTextWatermark, m_ui.chkboxImageText->isChecked());
    // A folder that is not a full path is not written, and the value stored earlier stays.
    if (isFullFolderPath(m_imageFolder))
        key.writeText(kImageFolder, m_imageFolder);
    if (isFullFolderPath(m_saveFolder))
        key.writeText(kSaveFolder, m_saveFolder);
    // A missing music file likewise leaves the earlier stored path in place.
    if (!m_musicFile.isEmpty() && QFileInfo(m_musicFile).isFile())
        key.writeText(kAudioFile, m_musicFile);
}

} // namespace qm
