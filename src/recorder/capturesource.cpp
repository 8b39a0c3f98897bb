/*
 * Decides between X11 and portal capture and keeps the portal's restore token, both in the current
 * user's settings key. Nothing is cached here: each query opens the key again, so a changed
 * setting counts from the next call. A key that cannot be opened means no preference when choosing
 * the source, and an empty token when reading it.
 */
#include "recorder/capturesource.h"

#include "platform/settingsstore.h"

namespace qm
{

CaptureSource captureSourceFromText(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("x11"))
        return CaptureSource::X11;
    if (t == QLatin1String("portal"))
        return CaptureSource::Portal;
    return CaptureSource::Auto;
}

QString captureSourceText(CaptureSource source)
{
    switch (source) {
    case CaptureSource::X11:
        return QStringLiteral("x11");
    case CaptureSource::Portal:
        return QStringLiteral("portal");
    case CaptureSource::Auto:
        break;
    }
    return QStringLiteral("auto");
}

CaptureSource chooseCaptureSource(CaptureSource setting, const std::function<QString(const char *)> &env)
{
    // A named setting wins before the environment is read, so "x11" holds even where
    // WAYLAND_DISPLAY is set.
    if (setting != CaptureSource::Auto)
        return setting;
    if (!env("WAYLAND_DISPLAY").isEmpty())
        return CaptureSource::Portal;
    if (env("XDG_SESSION_TYPE").trimmed().compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0)
        return CaptureSource::Portal;
    return CaptureSource::X11;
}

CaptureSource currentCaptureSource()
{
    RegistryKey key;
    CaptureSource setting = CaptureSource::Auto;
    if (key.open(Hive::CurrentUser, quillmoorKey()))
        setting = captureSourceFromText(key.readText(QLatin1String(kCaptureSourceValue)));
    return chooseCaptureSource(setting, [](const char *name) { return qEnvironmentVariable(name); });
}

QString storedRestoreToken()
{
    RegistryKey key;
    if (!key.open(Hive::CurrentUser, quillmoorKey()))
        return {};
    return key.readText(QLatin1String(kRestoreTokenValue));
}

void storeRestoreToken(const QString &token)
{
    RegistryKey key;
    if (!key.open(Hive::CurrentUser, quillmoorKey(), RegistryKey::Access::Full, true))
        return;
    // An empty token deletes the value. onPortalReady passes only non-empty ones, so a reply
    // without a token leaves the stored one in place.
    if (token.isEmpty())
        key.deleteValue(QLatin1String(kRestoreTokenValue));
    else
        key.writeText(QLatin1String(kRestoreTokenValue), token);
}

} // namespace qm
