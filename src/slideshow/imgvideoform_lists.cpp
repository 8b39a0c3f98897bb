// The slideshow window's folders and picture list: the folder buttons and boxes, the recent image
// folders ("imageviddirs.log"), listing the pictures off the main thread, and the preview of the
// picked picture.
#include "slideshow/imgvideoform.h"

#include "core/folderrules.h"
#include "core/pathrules.h"
#include "core/slideshowrules.h"
#include "core/textrules.h"
#include "platform/files.h"
#include "platform/startupstate.h"
#include "operations/picturerenumber.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QThread>
#include <QTreeWidget>

namespace qm
{

// Replaces the box's entries with the lines of the recent file, so a second call does not double
// them. Filling an empty box makes its first entry current and shows it, but m_imageFolder is not
// set here.
void TImgVideoForm::loadRecentList()
{
    const QStringList folders = readRecentFile(startupState().extraToolFolder, kRecentFile);
    m_ui.ComboImageFolder->clear();
    m_ui.ComboImageFolder->addItems(folders);
}

// The folder joins the list unless the list already names it (letters compared without case).
void TImgVideoForm::addToRecent(const QString &folder)
{
    QStringList entries;
    for (int i = 0; i < m_ui.ComboImageFolder->count(); ++i)
        entries << m_ui.ComboImageFolder->itemText(i);
    if (textPosition(folder, entries.join(QStringLiteral("\r\n")), false) > 0)
        return;
    entries << folder;
    m_ui.ComboImageFolder->addItem(folder);
    m_ui.ComboImageFolder->setEditText(folder);
    writeRecentFile(startupState().extraToolFolder, kRecentFile, entries); // failures are not reported
}

// Returns an empty string when the dialog is cancelled, which both folder buttons take as no
// choice.
QString TImgVideoForm::browseFolder(const QString &start)
{
    const QString from = dialogStartFolder(start, QDir::homePath());
    if (m_browseSink)
        return m_browseSink(from);
    return QFileDialog::getExistingDirectory(this, QStringLiteral("Select a folder"), from);
}

void TImgVideoForm::btnInputFolderClick()
{
    const QString folder = browseFolder(m_imageFolder);
    if (!folder.isEmpty())
        chooseImageFolder(folder);
}

// Takes the folder without checking that it exists. The closing slash matters: LvImageClick joins
// m_imageFolder and the file name with nothing between. The member must be set before
// startImageList, which copies it for the thread.
void TImgVideoForm::chooseImageFolder(const QString &folder)
{
    m_imageFolder = withTrailingSlash(folder);
    m_ui.ComboImageFolder->setEditText(m_imageFolder);
    addToRecent(m_imageFolder);
    startImageList();
}

// The save folder's button works as the image folder's does.
void TImgVideoForm::btnOutputFolderClick()
{
    const QString folder = browseFolder(m_saveFolder);
    if (!folder.isEmpty())
        chooseSaveFolder(folder);
}

// findText compares whole entries with case, so "D:/Out/" is added beside "d:/out/", but the same
// folder chosen twice is not.
void TImgVideoForm::chooseSaveFolder(const QString &folder)
{
    m_saveFolder = withTrailingSlash(folder);
    if (m_ui.ComboSaveImageVideoFolder->findText(m_saveFolder) < 0)
        m_ui.ComboSaveImageVideoFolder->addItem(m_saveFolder);
    m_ui.ComboSaveImageVideoFolder->setEditText(m_saveFolder);
}

// Handles a folder typed or picked in the box. Unlike chooseImageFolder it checks that the folder
// exists and does not add it to the recent list; empty text changes nothing.
void TImgVideoForm::ComboImageFolderSelect()
{
    const QString text = m_ui.ComboImageFolder->currentText().trimmed();
    if (text.isEmpty())
        return;
    if (!QFileInfo(text).isDir()) {
        showMessage(slideshow::kFolderMissing);
        m_ui.ComboImageFolder->setEditText(m_imageFolder);
        return;
    }
    m_imageFolder = withTrailingSlash(text);
    startImageList();
}

// The new type takes effect through startImageList, which reads the type box. Going by way of the
// folder box also takes up a folder typed there, and an empty box means no new listing.
void TImgVideoForm::comboImgAviTypeSelect()
{
    ComboImageFolderSelect();
}

void TImgVideoForm::ComboSaveImageVideoFolderSelect()
{
    const QString text = m_ui.ComboSaveImageVideoFolder->currentText().trimmed();
    if (text.isEmpty())
        return;
    if (!QFileInfo(text).isDir()) {
        showMessage(slideshow::kFolderMissing);
        m_ui.ComboSaveImageVideoFolder->setEditText(m_saveFolder);
        return;
    }
    chooseSaveFolder(text);
}

// ThreadImageList: the listing and the folder size are read on a thread of their own; the rows and
// labels are filled on the main thread. A listing overtaken by a newer one is dropped.
void TImgVideoForm::startImageList()
{
    // If the type changes while listing 4 runs, the counter becomes 5 and listImagesDone drops the
    // rows of 4, whichever thread ends first.
    const quint64 generation = ++m_listGeneration;
    const QString folder = m_imageFolder;
    const QString pattern = slideshow::imageTypePattern(m_ui.comboImgAviType->currentIndex());
    QThread *lister = QThread::create([this, generation, folder, pattern] {
        FolderListOptions options;
        options.imageFacts = true;
        const std::optional<QList<FolderRow>> rows = folderLister(folder, pattern, options);
        const qint64 bytes = rows ? folderSize(folder, false) : 0;
        QMetaObject::invokeMethod(
            this, [this, generation, rows, bytes] { listImagesDone(generation, rows, bytes); },
            Qt::QueuedConnection);
    });
    // Noted before start(), so the finished handler finds it to remove. The thread has no parent
    // and is freed by that handler.
    m_listers << lister;
    connect(lister, &QThread::finished, this, [this, lister] {
        m_listers.removeAll(lister);
        lister->deleteLater();
    });
    lister->start();
}

// Without a value in rows the old rows, count and labels stay, yet imageListReady is still
// emitted. An empty list does clear the tree and sets the count to 0. An overtaken listing emits
// nothing.
void TImgVideoForm::listImagesDone(quint64 generation, const std::optional<QList<FolderRow>> &rows,
                                   qint64 folderBytes)
{
    if (generation != m_listGeneration)
        return;
    if (rows) {
        m_ui.LvImage->clear();
        setPictureListColumns(m_ui.LvImage);
        // Rows are gathered first and added in one call, so the tree updates once. Column 0 must
        // stay the bare file name, as LvImageClick builds the path from it.
        QList<QTreeWidgetItem *> items;
        items.reserve(rows->size());
        for (const FolderRow &row : *rows) {
            auto *item = new QTreeWidgetItem({row.name, row.sizeText, row.pictureSize});
            item->setTextAlignment(1, Qt::AlignCenter);
            item->setTextAlignment(2, Qt::AlignCenter);
            items << item;
        }
        m_ui.LvImage->addTopLevelItems(items);
        m_pictureCount = m_ui.LvImage->topLevelItemCount();
        m_ui.Label82->setText(slideshow::picCountText(m_pictureCount));
        m_ui.Label90->setText(slideshow::folderSizeText(folderBytes));
    }
    emit imageListReady(m_ui.LvImage->topLevelItemCount());
}

void TImgVideoForm::LvImageClick()
{
    QTreeWidgetItem *item = m_ui.LvImage->currentItem();
    if (!item)
        return;
    m_ui.Label129->setText(QStringLiteral("Pic #") +
                           QString::number(m_ui.LvImage->indexOfTopLevelItem(item) + 1));
    m_pictureCount = m_ui.LvImage->topLevelItemCount();
    showPreview(m_imageFolder + item->text(0));
}

// On success stores the picture's full shown size, not the preview's: 3000 by 4000 gives
// "3000:4000" in m_scaleText and "3000x4000" in m_customFrameSize. A picture that cannot be read
// leaves the last sizes in place.
void TImgVideoForm::showPreview(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize shown = shownPictureSize(reader);
    if (!shown.isValid() || shown.isEmpty()) {
        m_ui.ImageView->setPixmap({});
        m_ui.ImageView->setText(QStringLiteral("This picture cannot be read."));
        return;
    }
    // Big photos are decoded straight to the preview's size.
    const QSize fit = shown.scaled(m_ui.ImageView->size().expandedTo(QSize(64, 64)), Qt::KeepAspectRatio);
    // Only shrinks: a 100x50 picture in a 240x180 view would fit 240x120 and is read at its own
    // size. Scaling comes before the reader's turn, so a quarter turn needs the sides swapped: a
    // photo stored 4000x3000 and shown 3000x4000 fits 135x180, is decoded at 180x135 and comes out
    // 135x180. The Rotate90 bit is also set for 270 degrees.
    if (fit.width() < shown.width())
        reader.setScaledSize(
            (reader.transformation() & QImageIOHandler::TransformationRotate90) ? fit.transposed() : fit);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        m_ui.ImageView->setPixmap({});
        m_ui.ImageView->setText(QStringLiteral("This picture cannot be read."));
        return;
    }
    m_ui.ImageView->setPixmap(QPixmap::fromImage(picture));
    m_scaleText = QString::number(shown.width()) + QLatin1Char(':') + QString::number(shown.height());
    m_customFrameSize = QString::number(shown.width()) + QLatin1Char('x') + QString::number(shown.height());
    m_ui.Label16->setText(QStringLiteral("Frame: ") + m_customFrameSize);
    // With Custom Frame on, each picture previewed overwrites the size in the frame box, even one
    // typed by hand.
    if (m_ui.chkboxImageFrame->isChecked()) {
        m_ui.comboImageFrame->setEditText(m_customFrameSize);
        setOutputLine(QStringLiteral("NOTE: This Last Frame size [") + m_customFrameSize +
                      QStringLiteral("] will be used for the Output Video clip."));
    }
}

} // namespace qm
