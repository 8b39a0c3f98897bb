// The slideshow window's run buttons: Start, Cancel, Play Output Clip, and the test-mode buttons.
#include "slideshow/imgvideoform.h"

#include "core/pathrules.h"
#include "core/slideshowrules.h"
#include "platform/desktopnotifier.h"
#include "platform/startupstate.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace qm
{

void TImgVideoForm::btnStartClick()
{
    m_run->btnStartClick();
    if (m_run->busy())
        m_runNotifier->runStarted();
}

void TImgVideoForm::btnCancelClick()
{
    m_run->btnCancelClick();
}

void TImgVideoForm::btnPlayOutputClipClick()
{
    const QString output = m_run->outputFile();
    if (output.isEmpty() || !QFileInfo(output).isFile() || m_run->busy()) {
        showMessage(slideshow::playMissingMessage(output));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(output));
}

// "Move to ImageAVI Folder": the developer's collection folder, under the system root.
void TImgVideoForm::Button1Click()
{
    MoveToImageAviFolder();
}

// "Test": the renumbering and the job again, without Start's checks.
void TImgVideoForm::Button2Click()
{
    m_run->startRenumbering();
}

// "exit win-bash": win-bash runs without a window of its own here, so there is none to close.
void TImgVideoForm::Button3Click() {}

void TImgVideoForm::MoveToImageAviFolder()
{
    const QString output = m_run->outputFile();
    const QString folder = startupState().systemRoot + QStringLiteral("mpgz/ImageAvi");
    const QString name = namePart(output);
    if (output.isEmpty() || !QFileInfo(output).isFile()) {
        setOutputLine(output + QStringLiteral(" not exist!"));
        return;
    }
    if (!QFileInfo(folder).isDir()) {
        setOutputLine(folder + QStringLiteral(" not exist!"));
        return;
    }
    const QString target = folder + QLatin1Char('/') + name;
    if (QFileInfo::exists(target)) {
        if (!confirm(target + QStringLiteral(" already exists! \r\nDo you want to replace it now?")))
            return;
        if (!QFile::remove(target) || !QFile::rename(output, target)) {
            setOutputLine(QStringLiteral("Could not move ") + output + QStringLiteral(" to ") + target);
            return;
        }
        setOutputLine(name + QStringLiteral(" successfully copied to ") + target);
        return;
    }
    if (!QFile::rename(output, target)) {
        setOutputLine(QStringLiteral("Could not move ") + output + QStringLiteral(" to ") + target);
        return;
    }
    setOutputLine(name + QStringLiteral(" copied to ") + target);
}

} // namespace qm
