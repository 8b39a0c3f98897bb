/*
 * Keeps a record of unfinished work as JSON and decides from it what to do with the files left
 * behind. encode() and decode() are counterparts, and mergeRuns() folds entries of the same job
 * into one. planCleanup() then sorts an entry's paths into those to delete, move, keep or leave
 * alone; it learns about the disk only through the functions passed in and changes nothing itself.
 * Carrying out the plan is the caller's part, and clearedMessage() words the Outcome. Paths come
 * from a stored text, so they are checked by form and folder before they enter a delete or move
 * list.
 */
#include "core/workjournal.h"

#include "core/pathrules.h"
#include "core/recorderrules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace qm::journal
{

namespace
{

QJsonArray toArray(const QStringList &list)
{
    QJsonArray a;
    for (const QString &s : list)
        a.append(s);
    return a;
}

// A value that is missing or not an array gives an empty list, and members that are empty or no
// strings are dropped, so later code can count on non-empty paths.
QStringList fromArray(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &v : value.toArray())
        if (v.isString() && !v.toString().isEmpty())
            list << v.toString();
    return list;
}

bool hasControlCharacter(const QString &text)
{
    // The category test adds the control characters from U+0080 to U+009F, which the two
    // comparisons miss.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return true;
    return false;
}

// Absolute, without empty, "." or ".." parts (so no doubled or trailing '/'), no control character.
bool cleanAbsolute(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')) || hasControlCharacter(path))
        return false;
    // The text before the leading "/" is always empty, so it is skipped. "/" alone leaves one
    // empty part and is refused.
    const QStringList parts = path.split(QLatin1Char('/')).mid(1);
    for (const QString &part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

QString names(const QStringList &paths)
{
    QStringList n;
    for (const QString &p : paths)
        n << namePart(p);
    return n.join(QStringLiteral(", "));
}

} // namespace

QByteArray encode(const QList<Entry> &entries)
{
    QJsonArray list;
    for (const Entry &e : entries) {
        QJsonObject o;
        o.insert(QStringLiteral("what"), e.what);
        o.insert(QStringLiteral("source"), e.source);
        o.insert(QStringLiteral("outputs"), toArray(e.outputs));
        o.insert(QStringLiteral("pieces"), toArray(e.pieces));
        o.insert(QStringLiteral("recorded"), toArray(e.recorded));
        o.insert(QStringLiteral("recording"), e.recording);
        o.insert(QStringLiteral("numberedCopies"), e.numberedCopies);
        // Written only when there is something to write; decode() reads a missing key as an empty
        // list.
        if (!e.hostWork.isEmpty())
            o.insert(QStringLiteral("hostWork"), toArray(e.hostWork));
        if (!e.claims.isEmpty()) {
            QJsonArray claims;
            // Device and inode are written as text because a JSON number is read as a double,
            // which is exact only up to 2^53.
            for (const Claim &c : e.claims)
                claims.append(QJsonObject{{QStringLiteral("path"), c.path},
                                          {QStringLiteral("device"), QString::number(c.device)},
                                          {QStringLiteral("inode"), QString::number(c.inode)}});
            o.insert(QStringLiteral("claims"), claims);
        }
        list.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("unfinished"), list);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Text that is not valid JSON gives no entries, as does a root without "unfinished". An object
// with missing fields still becomes an entry, with those fields empty.
QList<Entry> decode(const QByteArray &text)
{
    QList<Entry> entries;
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    for (const QJsonValue &v : doc.object().value(QStringLiteral("unfinished")).toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        Entry e;
        e.what = o.value(QStringLiteral("what")).toString();
        e.source = o.value(QStringLiteral("source")).toString();
        e.outputs = fromArray(o.value(QStringLiteral("outputs")));
        e.pieces = fromArray(o.value(QStringLiteral("pieces")));
        e.recorded = fromArray(o.value(QStringLiteral("recorded")));
        e.recording = o.value(QStringLiteral("recording")).toString();
        e.numberedCopies = o.value(QStringLiteral("numberedCopies")).toString();
        e.hostWork = fromArray(o.value(QStringLiteral("hostWork")));
        for (const QJsonValue &c : o.value(QStringLiteral("claims")).toArray()) {
            const QJsonObject co = c.toObject();
            bool deviceOk = false, inodeOk = false;
            const Claim claim{co.value(QStringLiteral("path")).toString(),
                              co.value(QStringLiteral("device")).toString().toULongLong(&deviceOk),
                              co.value(QStringLiteral("inode")).toString().toULongLong(&inodeOk)};
            // A claim identifies a file by its numbers, so one with an unreadable number or inode
            // 0 is dropped. Its path may still be listed under outputs.
            if (!claim.path.isEmpty() && deviceOk && inodeOk && claim.inode != 0)
                e.claims << claim;
        }
        entries << e;
    }
    return entries;
}

// Entries match when what and source are equal and neither has a recording; one with an empty what
// stays separate. The first entry keeps its place and takes over the lists of the later ones.
// Repeated paths are not removed here; planCleanup() skips them.
QList<Entry> mergeRuns(const QList<Entry> &entries)
{
    QList<Entry> merged;
    for (const Entry &e : entries) {
        // Points into merged, so nothing may be appended while it is in use; the append below
        // happens only when it is null.
        Entry *same = nullptr;
        for (Entry &m : merged)
            if (!e.what.isEmpty() && m.what == e.what && m.source == e.source && m.recording.isEmpty() &&
                e.recording.isEmpty())
                same = &m;
        if (!same) {
            merged << e;
            continue;
        }
        same->outputs << e.outputs;
        same->pieces << e.pieces;
        same->hostWork << e.hostWork;
        same->claims << e.claims;
        if (same->numberedCopies.isEmpty())
            same->numberedCopies = e.numberedCopies;
    }
    return merged;
}

// A path must lie below one of the folders; the folder itself does not count. Comparing with the
// trailing "/" keeps "/v/out2/a.mp4" from passing as a file in "/v/out".
bool trustedPath(const QString &path, const QStringList &folders)
{
    if (!cleanAbsolute(path))
        return false;
    for (const QString &f : folders) {
        const QString folder = withTrailingSlash(f);
        // "/" or an empty text is no folder of ours: it would take in everything.
        if (folder.size() >= 2 && cleanAbsolute(folder.chopped(1)) && path.startsWith(folder))
            return true;
    }
    return false;
}

// "00012.jpg" matches; "12.jpg" and "00012.JPG" do not.
bool isNumberedCopyName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{5}\\.jpg$"));
    return pattern.match(name).hasMatch();
}

// The functions exists and taken must be callable; ours may be empty, and then no claim is
// followed. Claims are handled before the outputs, because a confirmed claim takes its path out of
// the ordinary folder check.
Plan planCleanup(const Entry &entry, const Folders &folders,
                 const std::function<bool(const QString &)> &exists,
                 const std::function<bool(const QString &)> &taken,
                 const std::function<bool(const Claim &)> &ours)
{
    Plan plan;
    const QStringList anywhere = folders.program + folders.save;
    const auto isSource = [&entry](const QString &path) {
        return !entry.source.isEmpty() && path == entry.source;
    };
    // A name that is not there is no file left behind: it is neither deleted nor named.
    const auto sort = [&](const QStringList &paths, const QStringList &where, QStringList &into) {
        for (const QString &p : paths) {
            // Also skips a path that was already sorted, so a repeat from mergeRuns() is planned
            // once.
            if (!exists(p) || into.contains(p) || plan.ignored.contains(p))
                continue;
            // The source is never put up for deletion, even if an entry lists it as an output.
            if (isSource(p) || !trustedPath(p, where))
                plan.ignored << p;
            else
                into << p;
        }
    };
    // Outputs the run created itself go wherever they were saved, while they are still its files.
    QStringList outputs = entry.outputs;
    for (const Claim &c : entry.claims) {
        // A claim needs no known folder: ours() has to confirm that the file is still the one
        // recorded. If it does not, a path listed in outputs goes through the folder check below.
        if (!ours || isSource(c.path) || !cleanAbsolute(c.path) || !ours(c))
            continue;
        // Otherwise the path would be planned twice, or named as ignored when it lies outside the
        // known folders.
        outputs.removeAll(c.path);
        if (!plan.deleteClaimed.contains(c))
            plan.deleteClaimed << c;
    }
    sort(outputs, anywhere, plan.deleteOutputs);
    sort(entry.pieces, anywhere, plan.deletePieces);
    if (!entry.numberedCopies.isEmpty()) {
        const QString folder = withTrailingSlash(entry.numberedCopies);
        // Only the program's folders count here, not the save folders. The slash is cut off for
        // the test because cleanAbsolute() refuses a trailing one, and the plan gets the form with
        // it.
        if (folder.size() >= 2 && trustedPath(folder.chopped(1), folders.program))
            plan.numberedCopies = folder;
        else
            plan.ignored << entry.numberedCopies;
    }

    // A recording is never deleted: what was written stays, its temporary files beside its output.
    const bool outputTrusted = trustedPath(entry.recording, anywhere);
    QStringList names; // the kept names given out so far count as taken
    // The moves have not happened yet, so the disk alone would offer the same name for two
    // temporary videos.
    const auto takenNow = [&](const QString &p) { return names.contains(p) || taken(p); };
    for (const QString &p : entry.recorded) {
        if (!exists(p))
            continue;
        // The recording itself is already in place. When its own path is not accepted there is no
        // place to move to, so the other files stay where they are.
        if (p == entry.recording || !outputTrusted) {
            plan.keep << p;
            continue;
        }
        // The temp folder is accepted only here, as a place to move from; the deletions above do
        // not include it.
        if (!trustedPath(p, anywhere + QStringList{folders.temp})) {
            plan.ignored << p;
            continue;
        }
        const KeptFiles kept = keptFileNames(entry.recording, takenNow);
        const bool sound = p.endsWith(QStringLiteral(".mp3"), Qt::CaseInsensitive) ||
                           p.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive);
        const QString to = sound ? kept.sound : kept.video;
        names << to;
        plan.moves << Move{p, to};
    }
    return plan;
}

// With an empty what only the problems are told, and without problems the text is then empty.
QString clearedMessage(const Entry &entry, const Outcome &outcome)
{
    QStringList problems;
    if (!outcome.failed.isEmpty())
        problems << QStringLiteral("Could not remove: ") + outcome.failed.join(QStringLiteral(", ")) +
                        QLatin1Char('.');
    if (!outcome.ignored.isEmpty())
        problems << QStringLiteral("Left alone (not in the program's or the save folders): ") +
                        outcome.ignored.join(QStringLiteral(", ")) + QLatin1Char('.');
    if (entry.what.isEmpty())
        return problems.join(QLatin1Char(' '));

    QString text = QStringLiteral("The last session ended during the ") + entry.what;
    const QString source =
        namePart(entry.source.endsWith(QLatin1Char('/')) ? entry.source.chopped(1) : entry.source);
    if (!source.isEmpty())
        text += QStringLiteral(" of ") + source;
    // Only the first case that applies is told, with kept recordings before removed outputs and
    // those before temporary files. Two deleted outputs and one failure give "; its 2 unfinished
    // outputs were removed." followed by the "Could not remove" sentence.
    if (!outcome.kept.isEmpty())
        text += QStringLiteral("; what was recorded was kept in ") + names(outcome.kept) + QLatin1Char('.');
    else if (outcome.deleted.size() == 1)
        text += QStringLiteral("; its unfinished output was removed.");
    else if (outcome.deleted.size() > 1)
        text += QStringLiteral("; its %1 unfinished outputs were removed.").arg(outcome.deleted.size());
    else if (outcome.piecesDeleted > 0)
        text += QStringLiteral("; its temporary files were removed.");
    else if (!outcome.failed.isEmpty() || !outcome.ignored.isEmpty())
        text += QLatin1Char('.'); // what follows says what is left
    else
        text += QStringLiteral("; no unfinished file was left.");
    for (const QString &p : std::as_const(problems))
        text += QLatin1Char(' ') + p;
    return text;
}

} // namespace qm::journal
