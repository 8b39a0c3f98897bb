// What a screen reader hears of the lines that change while the program works: after each change,
// the line's accessible name and description (what AT-SPI reads from Qt) hold its current text, in
// every tool window. (The ripper's result line is read the same way after a real rip, in its own
// window test.)
#include "recorder/camform.h"
#include "slideshow/imgvideoform.h"
#include "slideshow/imgvideoformui.h"
#include "window/convertform.h"
#include "window/convertformui.h"

#include "testenv.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QImage>
#include <QLCDNumber>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qm;
using namespace std::chrono_literals;

namespace
{

// The line as assistive technology reads it: its name, then its description.
QString heard(QWidget *w)
{
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
    if (!i)
        return {};
    return i->text(QAccessible::Name) + QLatin1Char('\n') + i->text(QAccessible::Description);
}

std::pair<QWidget *, QString> line(QWidget *w, const QString &text)
{
    return {w, text};
}

struct Case {
    const char *what;
    // Makes the change and returns the line that shows it with the text expected.
    std::function<std::pair<QWidget *, QString>()> change;
};

} // namespace

TEST(AccessibleTexts, ChangingLinesAreHeardAsTheyChange)
{
    const QString pictures = qmtest::newDir(QStringLiteral("Trip"));
    for (const char *name : {"a.jpg", "b.jpg"}) {
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(pictures + QLatin1String(name), "JPG"));
    }
    const QString music = pictures + QStringLiteral("song.mp3");

    std::unique_ptr<TImgVideoForm> slideshow = std::make_unique<TImgVideoForm>();
    slideshow->setMessageSink([](const QString &) {});
    slideshow->setOpenFileSink([&](const QString &) { return music; });
    slideshow->setBrowseSink([&](const QString &) { return pictures; });
    std::unique_ptr<TCamForm> recorder = std::make_unique<TCamForm>();
    recorder->setMessageSink([](const QString &) {});
    std::unique_ptr<TConvertForm> converter = std::make_unique<TConvertForm>();
    converter->setMessageSink([](const QString &) {});

    const QList<Case> cases = {
        {"slideshow output line",
         [&] {
             slideshow->ui().btnAddMusicToVideo->click();
             return line(slideshow->ui().lblOutputImageClip, QStringLiteral("Audio file: ") + music);
         }},
        {"slideshow picture count",
         [&] {
             slideshow->ui().btnInputFolder->click();
             qmtest::waitFor([&] { return slideshow->ui().Label82->text().contains(QLatin1Char('2')); }, 10s);
             return line(slideshow->ui().Label82, QStringLiteral("Pic count = 2"));
         }},
        {"recorder status panels",
         [&] {
             recorder->comboFpsSelect(3);
             return line(recorder->findChild<QLabel *>(QStringLiteral("StatusBar1Panel2")),
                         QStringLiteral("PlaybackFPS =40"));
         }},
        {"recorder status line",
         [&] {
             return line(recorder->findChild<QLabel *>(QStringLiteral("lblPause")), recorder->statusLabel());
         }},
        {"recorder elapsed time",
         [&] { return line(recorder->elapsedCounter(), QStringLiteral("0:00:00")); }},
        {"converter message line",
         [&] {
             converter->showNote(QStringLiteral("Folder does't exist"));
             return line(converter->ui().lblConvertString, QStringLiteral("Folder does't exist"));
         }},
    };
    for (const Case &c : cases) {
        const auto [line, expected] = c.change();
        ASSERT_NE(line, nullptr) << c.what;
        EXPECT_TRUE(heard(line).contains(expected)) << c.what << ": heard \"" << heard(line).toStdString()
                                                    << "\", not \"" << expected.toStdString() << '"';
    }
}
