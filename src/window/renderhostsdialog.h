#pragma once
// "Render Hosts...": edits the hosts that take segments of a multi-core run ("RenderHosts", one
// host a line) and the ssh identity file ("RenderHostsKey"), and checks each host on "Check". A host
// whose key is not trusted yet (or has changed) shows the key's fingerprint; "Trust Keys Shown"
// stores exactly the keys shown (each host once, however many accounts), and the check runs again.
//
// Main thread only.

#include "core/knownhosts.h"
#include "operations/hostcheck.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qm
{

class RenderHostsDialog : public QDialog
{
    Q_OBJECT
public:
    // knownHostsFile: the program's own; workFolder: where the check writes its ssh settings.
    RenderHostsDialog(const QString &hostsText, const QString &identityFile, QString knownHostsFile,
                      QString workFolder, QWidget *parent = nullptr);

    QString hostsText() const;
    QString identityFile() const;

    // The controls, for tests.
    QPlainTextEdit *hostsEdit() const { return m_hosts; }
    QLineEdit *keyEdit() const { return m_key; }
    QPushButton *checkButton() const { return m_check; }
    QPushButton *trustButton() const { return m_trust; }
    QPlainTextEdit *resultsView() const { return m_results; }
    HostCheck &hostCheck() { return m_checker; }

    void accept() override;

private:
    void checkClicked();
    void trustClicked();
    void browseKey();
    // A host ssh refused for its key: its offered key is asked for and shown.
    void showKey(const hosts::RenderHost &host);

    struct ShownKey {
        QString host;
        int port = 22;
        QList<hosts::HostKey> keys;
    };
    QList<ShownKey> m_shown;

    QString m_knownHosts;
    QString m_workFolder;
    QPlainTextEdit *m_hosts = nullptr;
    QLineEdit *m_key = nullptr;
    QPushButton *m_check = nullptr;
    QPushButton *m_trust = nullptr;
    QPlainTextEdit *m_results = nullptr;
    QLabel *m_errors = nullptr;
    HostCheck m_checker;
};

} // namespace qm
