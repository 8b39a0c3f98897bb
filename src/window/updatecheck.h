#pragma once
// The update check of the converter window, the About tab's website label and donation button.
//
// Once per program run the check fetches "update/QuillmoorVersion.txt" below the maker's site, whose
// address is the value "UpdateBaseUrl" of the converter's settings (empty, the default: no check).
// The download runs in the background and gives up when it has not ended within the time-out; a newer version
// shows the tab "New Version is available!" with the release notes, anything else (no answer, an error, a
// file that is too big, binary, or names no newer version) hides it without a word.
//
// Main thread only.

#include <QObject>
#include <QString>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;

namespace qm
{

class TConvertForm;

class UpdateCheck : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 10000;

    explicit UpdateCheck(TConvertForm &form);

    // The first call starts the check; later calls do nothing.
    void start();
    bool started() const { return m_started; }
    bool running() const { return m_reply != nullptr; }
    // The newer version read from the version file (0 until one was read).
    int newerVersion() const { return m_newerVersion; }
    void setTimeout(int ms) { m_timeoutMs = ms; }
    // The maker's site as the settings name it, empty when none (or not an http(s) address).
    static QString siteAddress();

    QLabel *lblWebsite() const { return m_lblWebsite; }
    QPushButton *btnPaypal() const { return m_btnPaypal; }

    // lblNewerVersion and lblWebsite: the site in the browser; btnPaypal: the local donation page.
    void lblNewerVersionClick();
    void btnPaypalClick();

signals:
    // The check is over (whatever its outcome).
    void finished();

private:
    void buildAboutControls();
    void readChunk();
    void downloadEnded();
    void showResult(const QByteArray &contents);
    void open(const QString &target, bool localFile);

    TConvertForm &m_form;
    QNetworkAccessManager *m_network = nullptr;
    QNetworkReply *m_reply = nullptr;
    QByteArray m_contents;
    bool m_tooBig = false;
    bool m_started = false;
    int m_newerVersion = 0;
    int m_timeoutMs = kTimeoutMs;
    QLabel *m_lblWebsite = nullptr;
    QPushButton *m_btnPaypal = nullptr;
};

} // namespace qm
