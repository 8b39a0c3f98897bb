#pragma once
// The journal of unfinished work on disk (the rules are core/workjournal.h).
//
// Each running program process (the windows, or one command-line run) keeps its own journal in the
// extra tool folder: "unfinished-<pid>-<tag>.json", replaced atomically at every change, and beside
// it "unfinished-<pid>-<tag>.lock", which the process holds locked (flock) for as long as it lives.
// The system drops that lock when the process ends in any way, so a journal whose lock can be taken
// was left by a program that is no longer running: clearLeftoverWork() clears it.
//
//   recordUnfinished(this, entry);   // before the run writes: its outputs and pieces
//   ...
//   forgetUnfinished(this);          // the run has ended and cleaned up after itself
//
// Thread-safe; the runs call it on the main thread.

#include "core/workjournal.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace qm
{

class WorkJournal
{
public:
    // The journal of this process in folder (created on the first record).
    explicit WorkJournal(const QString &folder);
    // Removes the journal when nothing unfinished is left in it; otherwise it stays for the next
    // start to clear.
    ~WorkJournal();
    WorkJournal(const WorkJournal &) = delete;
    WorkJournal &operator=(const WorkJournal &) = delete;

    // The journal of this process in the extra tool folder of the start-up state.
    static WorkJournal &instance();

    // Records (or replaces) the unfinished work of owner (a run object). False when the journal could
    // not be written (the run goes on; a crash would then leave its files behind).
    bool record(const void *owner, const journal::Entry &entry);
    // The owner's work has ended.
    void forget(const void *owner);

    QList<journal::Entry> entries() const;
    QString journalPath() const { return m_journalPath; }

private:
    bool lock();
    bool write();

    mutable std::mutex m_mutex;
    QString m_folder;
    QString m_journalPath;
    QString m_lockPath;
    int m_lockFd = -1;
    QList<std::pair<const void *, journal::Entry>> m_entries;
};

// Shorthands over WorkJournal::instance().
bool recordUnfinished(const void *owner, const journal::Entry &entry);
void forgetUnfinished(const void *owner);

// What the clearing of left work did.
struct LeftoverReport {
    QStringList messages; // one line per run that was cut short, as the message line shows it
    QStringList deleted;  // unfinished outputs deleted
    QStringList kept;     // recorded files kept (where they are now)
    QStringList ignored;  // listed paths left alone
    QStringList hostWork; // render-host work folders the journals named (removed there by the caller)
};

// Clears the journals in folder whose program is no longer running: deletes their unfinished outputs
// and pieces (regular files only, never a source or anything outside the folders), keeps recordings
// (with their temporary files moved beside their output) and removes the journals. The journals of
// running programs, this one's included, are left alone.
LeftoverReport clearLeftoverWork(const QString &folder, const journal::Folders &folders);

} // namespace qm
