// `folder lister` and picture sizes: rows of matching files with their size texts, icons and the
// width and height of real pictures read from their headers.
#include "platform/folderlister.h"
#include "platform/picturesize.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace qm;

namespace
{

// Checks how picture sizes are read from file headers and how a folder becomes a list of rows. The
// helpers write plain bytes, pictures saved by Qt and pictures made by ImageMagick, so the header
// reader meets files from different encoders. The lister tests then build on the same sizes,
// because a row shows them when the caller asks.
void writeContent(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The format is passed explicitly, so the file's content does not depend on the spelling of its
// extension.
void writeImage(const QString &path, int w, int h, const char *format)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(path, format)) << path.toStdString();
}

void convert(const QStringList &args)
{
    int rc = -1;
    const QString out = qmtest::runTool(QStringLiteral("convert"), args, &rc);
    // A fatal assertion leaves only this helper; the calling test goes on and fails later on the
    // missing picture.
    ASSERT_EQ(rc, 0) << out.toStdString();
}

} // namespace

// In p.jpeg a comment of 3000 characters comes before the frame, so the size is found only by
// stepping over whole segments, not by looking near the start.
TEST(PictureSize, ReadsTheHeadersOfRealFiles)
{
    const QString dir = qmtest::newDir(QStringLiteral("pictures"));
    writeImage(dir + QStringLiteral("a.png"), 17, 9, "PNG");
    writeImage(dir + QStringLiteral("a.bmp"), 5, 7, "BMP");
    writeImage(dir + QStringLiteral("a.jpg"), 320, 200, "JPG");
    convert({QStringLiteral("-size"), QStringLiteral("33x21"), QStringLiteral("xc:red"),
             dir + QStringLiteral("a.gif")});
    // Progressive JPEG (another frame marker) with a comment and a profile segment before the frame.
    convert({QStringLiteral("-size"), QStringLiteral("64x48"), QStringLiteral("gradient:"),
             QStringLiteral("-interlace"), QStringLiteral("JPEG"), QStringLiteral("-set"),
             QStringLiteral("comment"), QString(3000, QLatin1Char('c')), dir + QStringLiteral("p.jpeg")});
    // The BMP3 prefix makes ImageMagick write the older Windows version 3 header.
    convert({QStringLiteral("-size"), QStringLiteral("6x4"), QStringLiteral("xc:blue"),
             QStringLiteral("BMP3:") + dir + QStringLiteral("old.bmp")});
    writeContent(dir + QStringLiteral("fake.jpg"), "not a picture");
    // The length is given because the data contains NUL bytes. It keeps the 8 byte signature, the
    // 4 byte chunk length and the 4 letters IHDR, 16 in all, and so stops just before the width.
    writeContent(dir + QStringLiteral("cut.png"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));

    struct Case {
        const char *name;
        int w, h; // 0: no size
    } cases[] = {{"a.png", 17, 9},   {"a.bmp", 5, 7},    {"a.jpg", 320, 200},
                 {"a.gif", 33, 21},  {"p.jpeg", 64, 48}, {"old.bmp", 6, 4},
                 {"fake.jpg", 0, 0}, {"cut.png", 0, 0},  {"missing.gif", 0, 0}};
    for (const Case &c : cases) {
        const auto size = pictureSize(dir + QLatin1String(c.name));
        if (c.w == 0) {
            EXPECT_FALSE(size.has_value()) << c.name;
        } else {
            // Fatal, because the next line reads the value.
            ASSERT_TRUE(size.has_value()) << c.name;
            EXPECT_EQ(*size, QSize(c.w, c.h)) << c.name;
        }
    }
}

TEST(FolderLister, RowsOfMatchingFiles)
{
    // The name holds quotes, spaces and $HOME, which must be taken literally.
    const QString dir = qmtest::newDir(QStringLiteral("My \"Clips\" $HOME Ünï"));
    writeContent(dir + QStringLiteral("b clip.avi"), QByteArray(1536, 'x'));
    writeContent(dir + QStringLiteral("a.MP4"), QByteArray(999, 'x'));
    writeContent(dir + QStringLiteral("notes.txt"), "x");
    writeImage(dir + QStringLiteral("Photo 1.JPG"), 320, 200, "JPG");
    writeImage(dir + QStringLiteral("c.png"), 17, 9, "PNG");
    QDir().mkpath(dir + QStringLiteral("sub.mp4")); // folders are never rows

    // The filter is a set of name endings, which leaves out notes.txt. The last argument asks for
    // picture sizes.
    const auto rows = folderLister(dir, QStringLiteral(".mp4$|.avi$|.jpg$|.png$"), {true});
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 4);
    EXPECT_EQ((*rows)[0].name, QStringLiteral("a.MP4")); // the match ignores case
    EXPECT_EQ((*rows)[0].sizeText, QStringLiteral("999 bytes"));
    EXPECT_EQ((*rows)[0].bytes, 999);
    EXPECT_EQ((*rows)[0].icon, 1);
    // Sizes were asked for, but a video has none to show.
    EXPECT_EQ((*rows)[0].pictureSize, QString());
    EXPECT_EQ((*rows)[1].name, QStringLiteral("b clip.avi"));
    // 1536 / 1024 = 1.5, shown with two decimals; the 999 bytes above stay below one KB.
    EXPECT_EQ((*rows)[1].sizeText, QStringLiteral("1.50 KB"));
    EXPECT_EQ((*rows)[1].icon, 6);
    EXPECT_EQ((*rows)[2].name, QStringLiteral("c.png"));
    EXPECT_EQ((*rows)[2].pictureSize, QStringLiteral("17x9"));
    // Sorting ignores case: by plain character codes the capital P would have put this row first.
    EXPECT_EQ((*rows)[3].name, QStringLiteral("Photo 1.JPG"));
    EXPECT_EQ((*rows)[3].pictureSize, QStringLiteral("320x200"));
    EXPECT_EQ((*rows)[3].icon, 0);

    const auto plain = folderLister(dir, QStringLiteral(".png$"));
    ASSERT_TRUE(plain.has_value());
    ASSERT_EQ(plain->size(), 1);
    EXPECT_EQ(plain->first().pictureSize, QString()); // not asked for

    // A folder that cannot be listed gives no result at all, which differs from an empty list of
    // rows.
    EXPECT_FALSE(folderLister(dir + QStringLiteral("missing/"), QStringLiteral(".mp4$")).has_value());
    EXPECT_FALSE(folderLister(QString(), QStringLiteral(".mp4$")).has_value());
}
