#pragma once
// A PAL DVD folder made at test time with dvdauthor: two titles of 8 and 12 seconds at 352x288, in
// a folder whose name needs quoting. Made once per build folder and shared by every test program.

#include <QString>

namespace dvdtest
{

inline constexpr int kTitle1Seconds = 8;
inline constexpr int kTitle2Seconds = 12;

// The DVD folder (holding VIDEO_TS/), ending with '/'; empty (after a test failure) when it could
// not be made.
QString dvdFolder();
// dvdFolder() + "VIDEO_TS".
QString videoTsFolder();

// A copy of the DVD folder that may be changed or removed (ending with '/').
QString copyOfDvd(const QString &name);

// The adapter folder of this build (ends with '/').
QString toolFolder();

// True when no process has the text in its command line (a tool that reads a DVD folder names it).
bool noProcessMentions(const QString &text);

} // namespace dvdtest
