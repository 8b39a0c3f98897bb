/*
 * Checks that a command built piece by piece splits option texts at blanks but keeps each path as
 * a single argument, and that its display text is a separate, quoted form.
 */
#include "core/command.h"

#include <gtest/gtest.h>

using qm::Command;

TEST(Command, PathsStayOneArgumentAndAreQuotedForDisplay)
{
    const QString odd = QStringLiteral("/tmp/my clip \"x\" $HOME `id`; rm.avi");
    Command c(QStringLiteral("/opt/tools/ffmpeg24503"), QStringLiteral("ffmpeg24503"));
    c.options(QStringLiteral(" -cb ")).arg(QStringLiteral("-i")).path(odd)
        .options(QStringLiteral("  -vcodec libx264   -vpre superfast ")).path(QStringLiteral("/o/out.mp4"));
    EXPECT_EQ(c.program(), QStringLiteral("/opt/tools/ffmpeg24503"));
    EXPECT_EQ(c.arguments(), (QStringList{"-cb", "-i", odd, "-vcodec", "libx264", "-vpre", "superfast", "/o/out.mp4"}));
    // Only paths are quoted, and quotes inside a path stay as they are: this text is for reading,
    // not for running.
    EXPECT_EQ(c.displayText(), QStringLiteral("ffmpeg24503 -cb -i \"") + odd +
                                   QStringLiteral("\" -vcodec libx264 -vpre superfast \"/o/out.mp4\""));
}

TEST(Command, EmptyOptionTextsAddNothing)
{
    Command c(QStringLiteral("tool"));
    // The first text is what the tool receives, the second what the log shows.
    c.options(QString()).options(QStringLiteral("   ")).argShownAs(QStringLiteral("file:/a b"), QStringLiteral("file:\"/a b\""));
    EXPECT_EQ(c.arguments(), QStringList{QStringLiteral("file:/a b")});
    EXPECT_EQ(c.displayText(), QStringLiteral("tool file:\"/a b\""));
}
