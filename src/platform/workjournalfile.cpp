/*
 * Keeps a journal of unfinished work on disk and clears up after runs that ended without
 * finishing. A WorkJournal owns a pair of files, a .json with its entries and a .lock held with
 * flock for as long as the object lives. record() takes the lock before the first entry is
 * written, and forget() takes entries out again. clearLeftoverWork() goes through the pairs in a
 * folder, skips those whose lock is held, and for the rest turns each merged entry into a plan
 * that carryOut() performs.
 */
#include "platform/workjournalfile.h"

#include "core/pathrules.h"
#include "platform/files.h"
#include "platform/startupstate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm
{

namespace
{

const QString kPrefix = QStringLiteral("unfinished-");
const QString kJournalEnding = QStringLiteral(".json");
const QString kLockEnding = QStringLiteral(".lock");

int openLockFile(const QString &path)
{
    // O_CLOEXEC keeps started tools from inheriting the descriptor, since a surviving child would
    // otherwise hold the lock after this program ended. O_NOFOLLOW makes the open fail when the
    // path itself is a symbolic link.
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool tryLock(int fd)
{
    int rc;
    do {
        // LOCK_NB returns at once instead of waiting for the holder. The lock belongs to this one
        // open() of the file, so a second open() in the same process is refused too.
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// True when the lock taken on fd is the one on the file now at path (not on one removed meanwhile).
bool stillAt(int fd, const QString &path)
{
    // Between open and flock another program may have removed the file, and a new one may have
    // taken its name. The lock would then guard nothing that others can see.
    struct stat held {
    }, now{};
    return ::fstat(fd, &held) == 0 && ::lstat(QFile::encodeName(path).constData(), &now) == 0 &&
           held.st_dev == now.st_dev && held.st_ino == now.st_ino;
}

// A regular file (not a link, not a folder) whose real folder lies inside one of the folders.
bool reallyInside(const QString &path, const QStringList &folders)
{
    struct stat st {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const QString realFolder = QFileInfo(folderPart(path)).canonicalFilePath();
    if (realFolder.isEmpty())
        return false;
    for (const QString &f : folders) {
        const QString real = QFileInfo(f).canonicalFilePath();
        // Both sides end in a slash, so "/a/work" does not take in "/a/workshop". The root folder
        // is refused because it would take in everything.
        if (!real.isEmpty() && real != QLatin1String("/") &&
            withTrailingSlash(realFolder).startsWith(withTrailingSlash(real)))
            return true;
    }
    return false;
}

bool fileExists(const QString &path)
{
    struct stat st {
    };
    // lstat does not follow links, so a dangling link also counts as existing.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// True while path holds the regular file the run created (same device and inode).
bool claimStillThere(const journal::Claim &c)
{
    return stillClaimed(ClaimedFile{c.path, c.device, c.inode});
}

// Carries out the plan for one entry.
journal::Outcome carryOut(const journal::Plan &plan, const journal::Folders &folders)
{
    journal::Outcome o;
    o.ignored = plan.ignored;
    const QStringList anywhere = folders.program + folders.save;
    // Paths come from a journal read from disk, so each is checked against the real folders right
    // before deletion. One that fails the check, even because the file is already gone, is listed
    // as ignored rather than failed.
    const auto remove = [&](const QString &path) {
        if (!reallyInside(path, anywhere)) {
            o.ignored << path;
            return false;
        }
        if (!QFile::remove(path)) {
            o.failed << path;
            return false;
        }
        return true;
    };
    for (const QString &p : plan.deleteOutputs)
        if (remove(p))
            o.deleted << p;
    for (const journal::Claim &c : plan.deleteClaimed) {
        // Looked at again right before it goes: only the file the run created is deleted.
        if (!claimStillThere(c))
            continue;
        if (QFile::remove(c.path))
            o.deleted << c.path;
        else
            o.failed << c.path;
    }
    QStringList pieceFolders;
    for (const QString &p : plan.deletePieces)
        if (remove(p)) {
            ++o.piecesDeleted;
            if (!pieceFolders.contains(folderPart(p)))
                pieceFolders << folderPart(p);
        }
    // A folder of the run's own below the extra tool folder (a command-line run keeps its pieces in
    // one) goes too once it is empty.
    for (const QString &folder : std::as_const(pieceFolders))
        if (!folders.work.isEmpty() && journal::trustedPath(folder.chopped(1), {folders.work}))
            QDir().rmdir(folder);
    // Numbered copies are found by listing the folder, not from recorded paths. Only the program
    // folders count here, not the save folders, and the folder text must end in a slash because
    // names are appended to it.
    if (!plan.numberedCopies.isEmpty()) {
        const QDir dir(plan.numberedCopies);
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (!journal::isNumberedCopyName(name))
                continue;
            const QString path = plan.numberedCopies + name;
            if (reallyInside(path, folders.program) && QFile::remove(path))
                ++o.piecesDeleted;
        }
    }
    o.kept << plan.keep;
    for (const journal::Move &m : plan.moves) {
        // An existing target is never overwritten; the file then stays where it is and is reported
        // under its old path.
        if (!reallyInside(m.from, anywhere + QStringList{folders.temp}) || fileExists(m.to)) {
            o.kept << m.from;
            continue;
        }
        QDir().mkpath(folderPart(m.to));
        // QFile::rename() falls back to copying when a plain rename is impossible, for example
        // across file systems.
        if (QFile::rename(m.from, m.to))
            o.kept << m.to;
        else
            o.kept << m.from;
    }
    return o;
}

} // namespace

WorkJournal::WorkJournal(const QString &folder) : m_folder(withTrailingSlash(folder))
{
    // Process ids are reused, so a random number joins them: process 4711 with 0xab12 gives
    // "unfinished-4711-0000ab12.json" and the matching ".lock".
    const QString tag = QStringLiteral("%1-%2")
                            .arg(::getpid())
                            .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    m_journalPath = m_folder + kPrefix + tag + kJournalEnding;
    m_lockPath = m_folder + kPrefix + tag + kLockEnding;
}

WorkJournal::~WorkJournal()
{
    std::lock_guard g(m_mutex);
    if (m_lockFd < 0)
        return;
    // Both files go while the lock is still held. With entries left they stay, and closing the
    // descriptor frees the lock so that a later clearLeftoverWork() can take them up.
    if (m_entries.isEmpty()) {
        QFile::remove(m_journalPath);
        QFile::remove(m_lockPath);
    }
    ::close(m_lockFd);
}

WorkJournal &WorkJournal::instance()
{
    static std::unique_ptr<WorkJournal> journal;
    static std::mutex guard;
    std::lock_guard g(guard);
    // Tests fix the start-up state again with other folders: a journal with nothing in it follows.
    const QString folder = startupState().extraToolFolder;
    // Replacing the journal destroys the old object, so callers fetch the instance for each use
    // instead of keeping the reference. A journal with entries stays, even when the folder has
    // changed.
    if (!journal || (journal->m_folder != withTrailingSlash(folder) && journal->entries().isEmpty()))
        journal = std::make_unique<WorkJournal>(folder);
    return *journal;
}

// Called with m_mutex held. The files appear only at the first record(), so a run that records
// nothing leaves none behind.
bool WorkJournal::lock()
{
    if (m_lockFd >= 0)
        return true;
    QDir().mkpath(m_folder);
    const int fd = openLockFile(m_lockPath);
    if (fd < 0)
        return false;
    if (!tryLock(fd)) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

bool WorkJournal::write()
{
    // No entries means no journal file; having nothing to remove counts as success.
    if (m_entries.isEmpty())
        return !QFileInfo::exists(m_journalPath) || QFile::remove(m_journalPath);
    QList<journal::Entry> list;
    for (const auto &[owner, entry] : m_entries)
        list << entry;
    // QSaveFile writes to a temporary file and renames it in commit(), so a crash leaves the old
    // journal or the new one, not half of one. commit() also reports an earlier write error.
    QSaveFile file(m_journalPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(journal::encode(list));
    return file.commit();
}

// Keeps one entry per owner, and the pointer serves only as a key. Entries are added only once the
// lock is held. False may also mean that the entry is in memory but did not reach the disk.
bool WorkJournal::record(const void *owner, const journal::Entry &entry)
{
    std::lock_guard g(m_mutex);
    if (!lock())
        return false;
    bool replaced = false;
    for (auto &[o, e] : m_entries)
        if (o == owner) {
            e = entry;
            replaced = true;
        }
    if (!replaced)
        m_entries.append({owner, entry});
    return write();
}

void WorkJournal::forget(const void *owner)
{
    std::lock_guard g(m_mutex);
    const qsizetype before = m_entries.size();
    m_entries.removeIf([owner](const auto &p) { return p.first == owner; });
    // An unknown owner changes nothing, so the disk is left alone.
    if (m_entries.size() != before)
        write();
}

QList<journal::Entry> WorkJournal::entries() const
{
    std::lock_guard g(m_mutex);
    QList<journal::Entry> list;
    for (const auto &[owner, entry] : m_entries)
        list << entry;
    return list;
}

bool recordUnfinished(const void *owner, const journal::Entry &entry)
{
    return WorkJournal::instance().record(owner, entry);
}

void forgetUnfinished(const void *owner)
{
    WorkJournal::instance().forget(owner);
}

LeftoverReport clearLeftoverWork(const QString &folder, const journal::Folders &folders)
{
    LeftoverReport report;
    const QString dirPath = withTrailingSlash(folder);
    const QDir dir(dirPath);
    const QStringList journals = dir.entryList({kPrefix + QStringLiteral("*") + kJournalEnding}, QDir::Files);
    const QStringList locks = dir.entryList({kPrefix + QStringLiteral("*") + kLockEnding}, QDir::Files);
    QStringList bases;
    for (const QString &name : journals)
        bases << name.chopped(kJournalEnding.size());
    // A run may have stopped between creating its lock and writing its journal. Such a lone lock
    // file yields no entries and is simply removed.
    for (const QString &name : locks)
        if (!bases.contains(name.chopped(kLockEnding.size())))
            bases << name.chopped(kLockEnding.size());

    for (const QString &base : std::as_const(bases)) {
        const QString lockPath = dirPath + base + kLockEnding;
        const QString journalPath = dirPath + base + kJournalEnding;
        // Also creates the lock file when only the journal is left, so that two programs clearing
        // up at once still exclude each other.
        const int fd = openLockFile(lockPath);
        if (fd < 0)
            continue;
        // A lock that cannot be taken belongs to a program that still runs (this one included).
        if (!tryLock(fd) || !stillAt(fd, lockPath)) {
            ::close(fd);
            continue;
        }
        QFile file(journalPath);
        QList<journal::Entry> entries;
        // Reads at most 1 MiB. A missing journal leaves the list empty.
        if (file.open(QIODevice::ReadOnly))
            entries = journal::decode(file.read(1 << 20));
        file.close();
        for (const journal::Entry &entry : journal::mergeRuns(entries)) {
            const journal::Plan plan =
                journal::planCleanup(entry, folders, fileExists, fileExists, claimStillThere);
            const journal::Outcome outcome = carryOut(plan, folders);
            if (const QString message = journal::clearedMessage(entry, outcome); !message.isEmpty())
                report.messages << message;
            report.deleted << outcome.deleted;
            report.kept << outcome.kept;
            report.ignored << outcome.ignored;
            report.hostWork << entry.hostWork;
        }
        // The lock is released only after both files are gone, so no other program can work
        // through the same entries again.
        QFile::remove(journalPath);
        QFile::remove(lockPath);
        ::close(fd);
    }
    return report;
}

} // namespace qm
