#include "dvdfolder.h"

#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace dvdtest
{

QString dvdFolder()
{
    static QString folder;
    if (!folder.isEmpty())
        return folder;
    // Every test runs in a program of its own: the DVD is built once per build folder and shared
    // (read only). It is made aside and renamed into place, so tests running at once never see half
    // of it; the name says what it holds and needs quoting.
    const QString shared = QDir::cleanPath(qmtest::binDir() + QStringLiteral("../tests/")) +
                           QStringLiteral("/My DVD 'x' $y %1+%2 s/").arg(kTitle1Seconds).arg(kTitle2Seconds);
    if (!QFile::exists(shared + QStringLiteral("VIDEO_TS/VIDEO_TS.IFO"))) {
        const QString aside =
            shared.chopped(1) + QStringLiteral(".part%1/").arg(QCoreApplication::applicationPid());
        QDir(aside).removeRecursively();
        QDir().mkpath(aside);
        const bool built = qmtest::makeDvd(aside, {kTitle1Seconds, kTitle2Seconds}, QStringLiteral("352x288"),
                                           QStringLiteral("400k"));
        if (!built || !QDir().rename(aside, shared.chopped(1))) // a DVD another test put there first stays
            QDir(aside).removeRecursively();
        if (!built)
            return {};
    }
    if (!QFile::exists(shared + QStringLiteral("VIDEO_TS/VIDEO_TS.IFO"))) {
        ADD_FAILURE() << "no DVD folder at " << shared.toStdString();
        return {};
    }
    folder = shared;
    return folder;
}

QString videoTsFolder()
{
    const QString dvd = dvdFolder();
    return dvd.isEmpty() ? QString() : dvd + QStringLiteral("VIDEO_TS");
}

QString copyOfDvd(const QString &name)
{
    const QString target = qmtest::newDir(name);
    QDir().mkpath(target + QStringLiteral("VIDEO_TS"));
    QDirIterator it(videoTsFolder(), QDir::Files);
    while (it.hasNext()) {
        const QString from = it.next();
        QFile::copy(from, target + QStringLiteral("VIDEO_TS/") + it.fileName());
    }
    return target;
}

QString toolFolder()
{
    return qmtest::binDir() + QStringLiteral("tools/");
}

bool noProcessMentions(const QString &text)
{
    const QByteArray needle = QFile::encodeName(text);
    QDir proc(QStringLiteral("/proc"));
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile cmdline(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(needle))
            return false;
    }
    return true;
}

} // namespace dvdtest
