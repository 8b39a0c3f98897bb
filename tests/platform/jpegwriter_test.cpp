// Snapshots are written as JPEG through libjpeg-turbo, never over an existing file.
#include "platform/jpegwriter.h"
#include "testenv.h"

#include <QFile>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace qm;

// Writes a plain coloured picture, decodes it again to compare size and colour, then tries the
// cases that must be refused: an existing target, an empty picture and a missing folder.
TEST(JpegWriter, WritesADecodablePictureAndNeverReplacesAFile)
{
    const QString dir = qmtest::newDir(QStringLiteral("jpeg ü"));
    QImage picture(162, 98, QImage::Format_RGB32); // odd sizes: rows not a multiple of 8
    picture.fill(QColor(200, 40, 10));
    const QString path = dir + QStringLiteral("it's $shot.jpg");
    QString error;
    ASSERT_TRUE(writeJpeg(picture, path, 97, &error)) << error.toStdString();

    QImageReader reader(path);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    const QImage back = reader.read();
    ASSERT_EQ(back.size(), QSize(162, 98));
    const QColor centre = back.pixelColor(81, 49);
    // JPEG is lossy, so each channel may be off by up to 4.
    EXPECT_NEAR(centre.red(), 200, 4);
    EXPECT_NEAR(centre.green(), 40, 4);
    EXPECT_NEAR(centre.blue(), 10, 4);

    const QByteArray before = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The picture itself is valid, so the existing file is the reason for the refusal. Its bytes
    // are compared afterwards to show that nothing was touched.
    EXPECT_FALSE(writeJpeg(QImage(8, 8, QImage::Format_RGB32), path, 97, &error));
    EXPECT_FALSE(error.isEmpty());
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), before);

    // A refused picture must not leave an empty file behind.
    EXPECT_FALSE(writeJpeg(QImage(), dir + QStringLiteral("none.jpg"), 97, &error));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("none.jpg")));
    EXPECT_FALSE(writeJpeg(picture, dir + QStringLiteral("no such folder/x.jpg"), 97, &error));
}
