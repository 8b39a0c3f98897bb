#pragma once
// Which way the recorder reads the screen: XCB on X11 desktops, the desktop portal and a PipeWire
// stream on Wayland desktops, where an X11 program sees only other X11 windows. The setting
// "CaptureSource" (auto, x11 or portal) of the recorder's settings key overrides the choice.

#include <QString>

#include <functional>

namespace qm
{

enum class CaptureSource { Auto, X11, Portal };

// "auto", "x11", "portal" (any letter case, blanks around ignored); anything else reads as Auto.
CaptureSource captureSourceFromText(const QString &text);
QString captureSourceText(CaptureSource source);

// X11 or Portal: the setting when it names one, else Portal on a Wayland session (WAYLAND_DISPLAY
// set, or XDG_SESSION_TYPE "wayland") and X11 everywhere else. env reads an environment variable.
CaptureSource chooseCaptureSource(CaptureSource setting, const std::function<QString(const char *)> &env);
// The same with the process environment and the stored setting.
CaptureSource currentCaptureSource();

// The settings values the portal path keeps beside the recorder's others.
inline constexpr char kCaptureSourceValue[] = "CaptureSource";
inline constexpr char kRestoreTokenValue[] = "ScreenCastRestoreToken";

// The token the desktop gave for the last sharing it allowed (empty when none), and storing the next.
QString storedRestoreToken();
void storeRestoreToken(const QString &token);

} // namespace qm
