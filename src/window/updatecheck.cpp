/*
 * Fetches a small version file once, shows its notes and reveals the update tab when a newer
 * version is named. Control runs from start through the reply's signals to showResult, which emits
 * finished; a missing address or a failed download takes the same route with empty contents. The
 * received bytes gather in m_contents, and m_tooBig marks a download that was stopped for its
 * size. The class also adds the website link and the donation button to the About tab.
 */
#include "window/updatecheck.h"

#include "core/versionfile.h"
#include "platform/settingsstore.h"
#include "platform/startupstate.h"
#include "window/convertform.h"

#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace qm
{

namespace
{

// Both parts are escaped because the label shows rich text. Line breaks are replaced after
// escaping, or the br tags would be escaped too. The two-argument arg fills both places in one
// pass, so a "%20" in the address is not taken for a placeholder.
QString linkHtml(const QString &address, const QString &text)
{
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(address.toHtmlEscaped(),
             text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
}

// The name is appended without a separator, so the folder must end with a slash.
QString versionFilePath()
{
    return startupState().extraToolFolder + QStringLiteral("version.txt");
}

} // namespace

// The form is the parent and deletes this object with itself.
UpdateCheck::UpdateCheck(TConvertForm &form) : QObject(&form), m_form(form)
{
    setObjectName(QStringLiteral("UpdateCheck"));
    buildAboutControls();
    QLabel *newer = m_form.ui().lblNewerVersion;
    newer->setTextFormat(Qt::RichText);
    newer->setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(newer, &QLabel::linkActivated, this,
            [this] { m_form.runGuarded([this] { lblNewerVersionClick(); }); });
}

void UpdateCheck::buildAboutControls()
{
    const ConvertFormUi &ui = m_form.ui();
    m_lblWebsite = new QLabel(ui.AboutTab);
    m_lblWebsite->setObjectName(QStringLiteral("lblWebsite"));
    m_lblWebsite->setTextFormat(Qt::RichText);
    m_lblWebsite->setTextInteractionFlags(Qt::TextBrowserInteraction);
    const QString site = siteAddress();
    m_lblWebsite->setText(linkHtml(site, site));
    m_lblWebsite->setAccessibleName(QStringLiteral("Website ") + site);
    m_lblWebsite->setVisible(!site.isEmpty());
    connect(m_lblWebsite, &QLabel::linkActivated, this,
            [this] { m_form.runGuarded([this] { lblNewerVersionClick(); }); });

    m_btnPaypal = new QPushButton(QStringLiteral("Donate"), ui.AboutTab);
    m_btnPaypal->setObjectName(QStringLiteral("btnPaypal"));
    m_btnPaypal->setToolTip(QStringLiteral("Please click to donate for the cause using Paypal"));
    m_btnPaypal->setAccessibleName(QStringLiteral("Donate"));
    m_btnPaypal->setAccessibleDescription(m_btnPaypal->toolTip());
    m_btnPaypal->setStyleSheet(QStringLiteral("QPushButton:hover { background-color: #00FFFF; }"));
    connect(m_btnPaypal, &QPushButton::clicked, this,
            [this] { m_form.runGuarded([this] { btnPaypalClick(); }); });

    // The About tab's bottom row: version, website, donation, Exit.
    if (QLayout *about = ui.AboutTab->layout()) {
        // Looks for the nested row that holds the version label; items that are plain widgets have
        // no layout and are passed over. Each insert looks up the Exit button's position afresh,
        // so the order becomes website, Donate, Exit.
        for (int i = 0; i < about->count(); ++i) {
            auto *row = qobject_cast<QHBoxLayout *>(about->itemAt(i)->layout());
            if (row && row->indexOf(ui.lblVersion) >= 0) {
                row->insertWidget(row->indexOf(ui.btnExit1), m_lblWebsite);
                row->insertWidget(row->indexOf(ui.btnExit1), m_btnPaypal);
                break;
            }
        }
    }
    // The two calls chain the Tab key's path in the order shown on screen: website, Donate, Exit.
    QWidget::setTabOrder(m_lblWebsite, m_btnPaypal);
    QWidget::setTabOrder(m_btnPaypal, ui.btnExit1);
}

// Reads the setting anew on each call. The base is returned only if a version file address can be
// built from it; otherwise the result is empty, which hides the website link and skips the
// download.
QString UpdateCheck::siteAddress()
{
    RegistryKey key;
    if (!key.open(Hive::LocalMachine, QString::fromLatin1(kQuillmoorKey)))
        return {};
    const QString base = key.readText(QStringLiteral("UpdateBaseUrl")).trimmed();
    return versionFileAddress(base).isEmpty() ? QString() : base;
}

// Works once: when m_started is set, a further call returns at once, even if the download failed.
void UpdateCheck::start()
{
    if (m_started)
        return;
    m_started = true;
    // Removed before anything can fail, so a failed check does not leave an earlier run's file
    // behind.
    QFile::remove(versionFilePath());
    const QString address = versionFileAddress(siteAddress());
    if (address.isEmpty()) {
        showResult({});
        return;
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(address)};
    request.setTransferTimeout(m_timeoutMs);
    request.setMaximumRedirectsAllowed(3);
    // Bypasses any cache, so that an old copy is not taken for the current version file.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateCheck::readChunk);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateCheck::downloadEnded);
    // The time-out holds for the whole download: a server that keeps sending a byte now and then
    // is cut off as surely as a silent one.
    QPointer<QNetworkReply> reply(m_reply);
    // The timer may fire after the reply has been deleted; the QPointer is null by then and
    // nothing happens.
    QTimer::singleShot(m_timeoutMs, this, [reply] {
        if (reply && reply->isRunning())
            reply->abort();
    });
}

void UpdateCheck::readChunk()
{
    if (!m_reply || m_tooBig)
        return;
    // Reads at most one byte past the limit, which is enough to tell a full file from one too
    // large. If the limit were 100 with 90 bytes held, up to 11 would be read, and a total of 101
    // would stop the download.
    m_contents += m_reply->read(kMaxVersionFileBytes + 1 - m_contents.size());
    if (m_contents.size() > kMaxVersionFileBytes) {
        // Not a version file: stop the download here.
        m_tooBig = true;
        // Aborting makes the reply emit finished, which can run downloadEnded before this call
        // returns; m_tooBig must therefore be set already, and m_reply is not used afterwards.
        m_reply->abort();
    }
}

void UpdateCheck::downloadEnded()
{
    QNetworkReply *reply = m_reply;
    // Cleared first, so that a late readChunk returns at once. The reply is deleted later because
    // this code runs inside its own signal.
    m_reply = nullptr;
    reply->deleteLater();
    if (!m_tooBig && reply->error() == QNetworkReply::NoError) {
        // Picks up bytes that were still buffered when the reply finished.
        m_contents += reply->read(kMaxVersionFileBytes + 1 - m_contents.size());
        // QSaveFile writes to a temporary file and puts it in place on commit, so a half-written
        // version.txt does not appear. The result shown comes from memory and does not depend on
        // this file.
        QSaveFile file(versionFilePath());
        if (file.open(QIODevice::WriteOnly)) {
            file.write(m_contents);
            file.commit();
        }
        showResult(m_contents);
        return;
    }
    showResult({});
}

// The release notes are added whether or not the version is newer; only the tab's visibility and
// the link depend on the comparison.
void UpdateCheck::showResult(const QByteArray &contents)
{
    const ConvertFormUi &ui = m_form.ui();
    const VersionFile file = readVersionFile(contents);
    m_newerVersion = file.newerVersion;
    for (const QString &line : file.releaseNotes)
        ui.MemoUpdateLoad->appendPlainText(line);
    const int tab = ui.P2->indexOf(ui.UpdateTab);
    if (updateAvailable(TConvertForm::kVersionNumber, m_newerVersion)) {
        const QString text = newerVersionText(TConvertForm::kVersionNumber, m_newerVersion);
        ui.lblNewerVersion->setText(linkHtml(siteAddress(), text));
        ui.lblNewerVersion->setAccessibleName(text);
        ui.P2->setTabVisible(tab, true);
    } else {
        ui.P2->setTabVisible(tab, false);
    }
    emit finished();
}

// Serves both the website link and the newer version link. It ignores the address in the clicked
// link and reads the setting again.
void UpdateCheck::lblNewerVersionClick()
{
    const QString site = siteAddress();
    if (!site.isEmpty())
        open(site, false);
}

void UpdateCheck::btnPaypalClick()
{
    open(startupState().programFolder + QStringLiteral("background/PaypalDonate.html"), true);
}

// A local page is checked for existence first, so the user is told that it is missing rather than
// that no program can open it.
void UpdateCheck::open(const QString &target, bool localFile)
{
    if (localFile && !QFile::exists(target)) {
        m_form.showMessage(QStringLiteral("The page ") + target + QStringLiteral(" is missing."));
        return;
    }
    const QUrl url = localFile ? QUrl::fromLocalFile(target) : QUrl(target);
    if (!QDesktopServices::openUrl(url))
        m_form.showMessage(QStringLiteral("No program is set up to open ") + target);
}

} // namespace qm
