/*
 * Edits the list of ssh render hosts and the identity file, and runs a check whose results appear
 * line by line in a read-only box. The hosts text is the single source: it is parsed afresh on an
 * edit, a check, a key refusal and OK, so no parsed list is kept. A refused key leads from the
 * checker's signal to showKey, which scans the host and records its keys in m_shown; trustClicked
 * stores those and starts the check again. m_shown belongs to the current check and is emptied
 * when a new one starts, which is how late scan replies are recognised.
 */
#include "window/renderhostsdialog.h"

#include "operations/hostkeys.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm
{

// The widgets are created top to bottom with the dialog as parent, so Qt deletes them with it. The
// signals are connected last, when every control their handlers touch exists.
RenderHostsDialog::RenderHostsDialog(const QString &hostsText, const QString &identityFile,
                                     QString knownHostsFile, QString workFolder, QWidget *parent)
    : QDialog(parent), m_knownHosts(std::move(knownHostsFile)), m_workFolder(std::move(workFolder))
{
    setWindowTitle(QStringLiteral("Render Hosts"));
    setObjectName(QStringLiteral("RenderHostsDialog"));
    auto *layout = new QVBoxLayout(this);

    auto *intro = new QLabel(
        QStringLiteral("Other machines that encode segments of a long conversion over ssh. One host a line: "
                       "user@host[:port] [slots]. Each needs ffmpeg and rsync, and an account that accepts "
                       "your ssh key."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_hosts = new QPlainTextEdit(hostsText, this);
    m_hosts->setObjectName(QStringLiteral("EditRenderHosts"));
    m_hosts->setAccessibleName(QStringLiteral("Render hosts, one a line"));
    m_hosts->setPlaceholderText(QStringLiteral("me@desktop 4\nme@old-laptop:2222 2"));
    // Tab leaves the box instead of inserting a tab character, so the keyboard can reach the
    // controls below.
    m_hosts->setTabChangesFocus(true);
    auto *hostsLabel = new QLabel(QStringLiteral("&Hosts:"), this);
    hostsLabel->setBuddy(m_hosts);
    layout->addWidget(hostsLabel);
    // Spare height is shared 2 to 1 between this box and the results box, which has stretch 1.
    layout->addWidget(m_hosts, 2);

    m_errors = new QLabel(this);
    m_errors->setObjectName(QStringLiteral("lblRenderHostsErrors"));
    m_errors->setWordWrap(true);
    layout->addWidget(m_errors);

    auto *keyRow = new QHBoxLayout;
    m_key = new QLineEdit(identityFile, this);
    m_key->setObjectName(QStringLiteral("EditRenderHostsKey"));
    m_key->setAccessibleName(QStringLiteral("ssh identity file"));
    m_key->setPlaceholderText(QStringLiteral("empty: your ssh agent and default keys"));
    auto *keyLabel = new QLabel(QStringLiteral("ssh &key:"), this);
    keyLabel->setBuddy(m_key);
    auto *browse = new QPushButton(QStringLiteral("Browse..."), this);
    browse->setObjectName(QStringLiteral("btnRenderHostsKey"));
    browse->setAccessibleName(QStringLiteral("Browse for the ssh identity file"));
    keyRow->addWidget(keyLabel);
    keyRow->addWidget(m_key, 1);
    keyRow->addWidget(browse);
    layout->addLayout(keyRow);

    m_check = new QPushButton(QStringLiteral("Check"), this);
    m_check->setObjectName(QStringLiteral("btnRenderHostsCheck"));
    m_check->setAccessibleName(QStringLiteral("Check the render hosts"));
    m_trust = new QPushButton(QStringLiteral("Trust Keys Shown"), this);
    m_trust->setObjectName(QStringLiteral("btnRenderHostsTrust"));
    m_trust->setAccessibleName(QStringLiteral("Trust the host keys shown above"));
    // No key has been shown yet; showKey enables the button once a scan has returned one.
    m_trust->setEnabled(false);
    auto *checkRow = new QHBoxLayout;
    checkRow->addWidget(m_check);
    checkRow->addWidget(m_trust);
    checkRow->addStretch(1);
    layout->addLayout(checkRow);

    m_results = new QPlainTextEdit(this);
    m_results->setObjectName(QStringLiteral("MemoRenderHostsCheck"));
    m_results->setAccessibleName(QStringLiteral("Check results"));
    m_results->setReadOnly(true);
    m_results->setTabChangesFocus(true);
    layout->addWidget(m_results, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // OK goes through the overridden accept, which can refuse to close the dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &RenderHostsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RenderHostsDialog::reject);
    connect(browse, &QPushButton::clicked, this, &RenderHostsDialog::browseKey);
    connect(m_check, &QPushButton::clicked, this, &RenderHostsDialog::checkClicked);
    connect(m_trust, &QPushButton::clicked, this, &RenderHostsDialog::trustClicked);
    connect(&m_checker, &HostCheck::hostChecked, this, [this](int i, const hosts::HostCheckResult &r) {
        m_results->appendPlainText(r.message);
        if (r.problem == hosts::HostProblem::KeyUnknown || r.problem == hosts::HostProblem::KeyChanged) {
            // Inside the constructor a bare hostsText would name the parameter, the text at
            // opening; this-> reaches the method and so the text as it is now. The index is tested
            // because that text may hold fewer hosts than when the check began.
            const QList<hosts::RenderHost> list = hosts::parseRenderHosts(this->hostsText()).hosts;
            if (i >= 0 && i < list.size())
                showKey(list.at(i));
        }
    });
    // Ends the state checkClicked began by disabling the button. It does not wait for key scans
    // that showKey started.
    connect(&m_checker, &HostCheck::allChecked, this, [this] {
        m_check->setEnabled(true);
        m_results->appendPlainText(QStringLiteral("Check done."));
    });
    connect(m_hosts, &QPlainTextEdit::textChanged, this, [this] {
        m_errors->setText(hosts::parseRenderHosts(this->hostsText()).errors.join(QLatin1Char('\n')));
    });
    // The initial text was set before textChanged was connected, so its errors are shown by hand
    // here.
    m_errors->setText(hosts::parseRenderHosts(hostsText).errors.join(QLatin1Char('\n')));
    resize(560, 440);
}

QString RenderHostsDialog::hostsText() const
{
    return m_hosts->toPlainText();
}

QString RenderHostsDialog::identityFile() const
{
    // A field of blanks counts as empty, which stands for the ssh agent and default keys.
    return m_key->text().trimmed();
}

// Any line the parser rejects keeps the dialog open, with the errors shown and the focus back in
// the hosts box. Only errors block; the number of hosts is not looked at.
void RenderHostsDialog::accept()
{
    const hosts::HostList list = hosts::parseRenderHosts(hostsText());
    if (!list.errors.isEmpty()) {
        m_errors->setText(list.errors.join(QLatin1Char('\n')));
        m_hosts->setFocus();
        return;
    }
    QDialog::accept();
}

void RenderHostsDialog::checkClicked()
{
    m_results->clear();
    // Forgetting the earlier hosts also makes scan replies still under way for them find no entry,
    // so they print nothing, unless this check has refused the same host again.
    m_shown.clear();
    m_trust->setEnabled(false);
    const hosts::HostList list = hosts::parseRenderHosts(hostsText());
    // Bad lines are reported but do not stop the check: with three good lines and one bad, the
    // three hosts are still checked.
    for (const QString &e : list.errors)
        m_results->appendPlainText(e);
    if (list.hosts.isEmpty()) {
        m_results->appendPlainText(QStringLiteral("No host to check."));
        return;
    }
    // The second argument is only the plural ending: 1 gives "Checking 1 host...", 3 gives
    // "Checking 3 hosts...".
    m_results->appendPlainText(QStringLiteral("Checking %1 host%2...")
                                   .arg(list.hosts.size())
                                   .arg(list.hosts.size() == 1 ? QString() : QStringLiteral("s")));
    // Disabled before the check starts, so that an allChecked signal, however early, is what
    // leaves the button enabled.
    m_check->setEnabled(false);
    m_checker.check(list.hosts, identityFile(), m_knownHosts, m_workFolder);
}

void RenderHostsDialog::showKey(const hosts::RenderHost &host)
{
    for (const ShownKey &k : std::as_const(m_shown))
        if (k.host == host.host && k.port == host.port)
            return; // one host, several accounts: its key is shown once
    // The entry goes in before the scan, still without keys. It stops a second scan of the same
    // host and port, and gives the reply a place to put its keys.
    m_shown << ShownKey{host.host, host.port, {}};
    scanHostKeys(
        this, host.host, host.port, [this, host](const QList<hosts::HostKey> &keys, const QString &why) {
            const QString name = hosts::knownHostsName(host.host, host.port);
            bool stillShown = false;
            // The entry is looked up again by host and port, since the list may have been cleared
            // or refilled while the scan ran.
            for (ShownKey &k : m_shown)
                if (k.host == host.host && k.port == host.port) {
                    k.keys = keys;
                    stillShown = true;
                }
            if (!stillShown)
                return; // a later Check started over
            if (keys.isEmpty()) {
                m_results->appendPlainText(name + QStringLiteral(": its host key could not be read (") + why +
                                           QLatin1Char(')'));
                return;
            }
            // The trusted keys are read when the reply arrives, so the comparison uses the file as
            // it stands then.
            const KnownHostsText file = readKnownHostsFile(m_knownHosts);
            const QList<hosts::HostKey> known = hosts::knownKeysFor(file.text, host.host, host.port);
            const hosts::KeyState state = hosts::keyState(known, keys);
            // Every state other than Changed gets the new-key text. The values go into one arg
            // call, which fills all places in a single pass, so a percent sign in a name is not
            // taken for a place marker.
            m_results->appendPlainText(
                state == hosts::KeyState::Changed
                    ? QStringLiteral("%1: the host key has CHANGED. Trusted: %2. Offered now: %3. Trust the "
                                     "new key only "
                                     "if the host was reinstalled.")
                          .arg(name, hosts::shownKeys(known), hosts::shownKeys(keys))
                    : QStringLiteral(
                          "%1: new host key %2. Compare it with ssh-keygen -lf "
                          "/etc/ssh/ssh_host_ed25519_key.pub on the host, then press \"Trust Keys Shown\".")
                          .arg(name, hosts::shownKeys(keys)));
            // One host with keys is enough; hosts whose scan failed or is still open are skipped
            // by trustClicked.
            m_trust->setEnabled(true);
        });
}

void RenderHostsDialog::trustClicked()
{
    // Disabled first, so the same keys cannot be submitted twice.
    m_trust->setEnabled(false);
    int stored = 0;
    for (const ShownKey &k : std::as_const(m_shown)) {
        // No keys means the scan has not answered or failed, so nothing was shown to the user and
        // nothing may be stored.
        if (k.keys.isEmpty())
            continue;
        QString why;
        // Each host is stored on its own: a failure prints its reason and the loop goes on to the
        // next.
        if (trustHostKeys(m_knownHosts, k.host, k.port, k.keys, &why)) {
            ++stored;
            m_results->appendPlainText(QStringLiteral("Trusted: ") + hosts::knownHostsName(k.host, k.port) +
                                       QLatin1Char(' ') + hosts::shownKeys(k.keys));
        } else {
            m_results->appendPlainText(hosts::knownHostsName(k.host, k.port) +
                                       QStringLiteral(": not stored: ") + why);
        }
    }
    m_shown.clear();
    // When nothing was stored a new check would give the same refusals, and it would also clear
    // the failure messages just printed.
    if (stored > 0)
        checkClicked();
}

void RenderHostsDialog::browseKey()
{
    // The file dialog opens at the current entry, or in the .ssh folder of the home directory when
    // the field is empty.
    const QString start =
        m_key->text().isEmpty() ? QDir::homePath() + QStringLiteral("/.ssh") : m_key->text();
    // Canceling returns an empty name, and the old entry then stays.
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("ssh identity file"), start);
    if (!file.isEmpty())
        m_key->setText(file);
}

} // namespace qm
