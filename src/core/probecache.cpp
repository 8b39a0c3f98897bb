/*
 * Turns a table of probe results into tab-separated text and back. Both directions rely on the key
 * layout made by probeCacheKey: one kind character, a tab, then the path. Percent-encoding leaves
 * no raw tab or line break in a field, so the reader can split first and decode afterwards.
 */
#include "core/probecache.h"

#include <QList>

namespace qm {

namespace {

const QByteArray kHeader = QByteArrayLiteral("quillmoor probe cache 1");

QByteArray encoded(const QString &text)
{
    return text.toUtf8().toPercentEncoding();
}

QString decoded(const QByteArray &text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

}  // namespace

QString probeCacheKey(char kind, const QString &path)
{
    return QString(QLatin1Char(kind)) + QLatin1Char('\t') + path;
}

QByteArray writeProbeCache(const ProbeCacheEntries &entries)
{
    QByteArray out = kHeader + '\n';
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const qsizetype tab = it.key().indexOf(QLatin1Char('\t'));
        // In a key such as "V", tab, "C:/a.mp4" the tab sits at index 1 and the path starts at 2;
        // a key of another shape is not written.
        if (tab != 1)
            continue;
        QByteArray line = it.key().left(1).toLatin1();
        line += '\t' + QByteArray::number(it->size) + '\t' + QByteArray::number(it->modifiedMs) + '\t' +
                encoded(it.key().mid(2));
        for (const QString &item : it->items)
            line += '\t' + encoded(item);
        out += line + '\n';
    }
    return out;
}

ProbeCacheEntries readProbeCache(const QByteArray &text)
{
    ProbeCacheEntries entries;
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.first() != kHeader)
        return entries;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).split('\t');
        // Five fields mean at least one item. The empty piece after the final line break has one
        // field and is dropped here too.
        if (fields.size() < 5 || fields.at(0).size() != 1 || (fields.at(0) != "V" && fields.at(0) != "A"))
            continue;
        bool sizeOk = false, timeOk = false;
        ProbeCacheEntry e;
        e.size = fields.at(1).toLongLong(&sizeOk);
        e.modifiedMs = fields.at(2).toLongLong(&timeOk);
        const QString path = decoded(fields.at(3));
        if (!sizeOk || !timeOk || e.size < 0 || path.isEmpty())
            continue;
        for (qsizetype f = 4; f < fields.size(); ++f)
            e.items << decoded(fields.at(f));
        // When two lines give the same kind and path, the later one wins.
        entries.insert(probeCacheKey(fields.at(0).at(0), path), e);
    }
    return entries;
}

}  // namespace qm
