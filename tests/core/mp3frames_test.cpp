// The MP3 layout a join relies on: frame headers, ID3v2 and ID3v1 tags and the VBR info frame, on
// files built byte by byte; the join's sound format and command.
#include "core/mp3frames.h"

#include "testenv.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace qm::mp3;

namespace
{

// MPEG 1 layer 3, 128 kb/s, 44100 Hz, stereo, no CRC, no padding: 417 bytes.
const QByteArray kHeader = QByteArray::fromHex("FFFB9000");
constexpr int kFrame = 417;

QByteArray frame(const QByteArray &marker = {}, const QByteArray &header = kHeader)
{
    const qint64 length = parseFrameHeader(header).length;
    QByteArray f = header + QByteArray(length - 4, '\x11');
    if (!marker.isEmpty())
        f.replace(4 + 32, marker.size(), marker);
    return f;
}

QByteArray id3v2(int body)
{
    QByteArray t("ID3\x03\x00\x00", 6);
    t.append(char(0)).append(char(0)).append(char((body >> 7) & 0x7F)).append(char(body & 0x7F));
    return t + QByteArray(body, '\0');
}

QByteArray id3v1()
{
    return QByteArray("TAG") + QByteArray(125, 'x');
}

Mp3Layout layoutOf(const QByteArray &file)
{
    return readMp3Layout([&](qint64 off, qint64 len) { return file.mid(off, len); }, file.size());
}

} // namespace

TEST(Mp3Frames, HeadersAndTags)
{
    const FrameHeader h = parseFrameHeader(kHeader);
    ASSERT_TRUE(h.valid);
    EXPECT_EQ(h.version, 1);
    EXPECT_EQ(h.layer, 3);
    EXPECT_EQ(h.bitrate, 128);
    EXPECT_EQ(h.sampleRate, 44100);
    EXPECT_EQ(h.length, kFrame);
    // MPEG 2 layer 3, 64 kb/s, 22050 Hz, padded: 72 * 64000 / 22050 + 1.
    EXPECT_EQ(parseFrameHeader(QByteArray::fromHex("FFF38200")).length, 209);
    for (const char *bad : {"FFFBF000", "FFFB0000", "FFFB9C00", "FFE99000", "00FB9000", "FFFB"})
        EXPECT_FALSE(parseFrameHeader(QByteArray::fromHex(bad)).valid) << bad;

    EXPECT_EQ(id3v2TagSize(id3v2(300)), 310);
    EXPECT_EQ(id3v2TagSize(QByteArray("ID3\x04\x00\x10\x00\x00\x00\x05", 10)), 25); // with a footer
    EXPECT_EQ(id3v2TagSize(QByteArray("ID3\x03\x00\x00\x80\x00\x00\x05", 10)), 0);  // not synchsafe
    EXPECT_EQ(id3v2TagSize(frame()), 0);
}

TEST(Mp3Frames, LayoutAndJoinFormat)
{
    const QByteArray tag = id3v2(50);
    const QByteArray info = frame("Info");
    const QByteArray audio = frame() + frame() + frame();
    const QByteArray file = tag + info + audio + id3v1();
    const Mp3Layout l = layoutOf(file);
    ASSERT_TRUE(l.audio);
    EXPECT_EQ(l.id3v2End, 60);
    EXPECT_EQ(l.firstFrame, 60);
    EXPECT_EQ(l.infoFrameEnd, 60 + kFrame);
    EXPECT_TRUE(l.id3v1);
    EXPECT_EQ(l.audioEnd, file.size() - 128);

    // The sound's own frames, not the info frame, give the join its format.
    EXPECT_EQ(l.sound.bitrate, 128);
    const QByteArray header192 = QByteArray::fromHex("FFFBB000"); // 192 kb/s, 44100 Hz
    const QByteArray header48k = QByteArray::fromHex("FFFB9400"); // 128 kb/s, 48000 Hz
    const Mp3Layout loud = layoutOf(info + frame({}, header192) + frame({}, header192));
    EXPECT_EQ(loud.sound.bitrate, 192);

    // A Xing frame is an info frame too; a plain first frame is audio and stays.
    EXPECT_GE(layoutOf(frame("Xing") + audio).infoFrameEnd, 0);
    EXPECT_EQ(layoutOf(frame("VBRI") + audio).infoFrameEnd, kFrame);
    const Mp3Layout plain = layoutOf(audio);
    EXPECT_EQ(plain.infoFrameEnd, -1);
    const Mp3Layout at48k = layoutOf(frame({}, header48k) + frame({}, header48k));

    // The first file's rate, the highest bitrate.
    const JoinFormat f = joinFormat({at48k, loud, plain});
    EXPECT_EQ(f.sampleRate, 48000);
    EXPECT_EQ(f.kbits, 192);
    EXPECT_EQ(joinFormat({}).kbits, 192);

    // Junk before the first frame is skipped; a lone 0xFF in it is not taken for a frame.
    const QByteArray junk = QByteArray("junk\xFF\xFB junk", 11);
    EXPECT_EQ(layoutOf(junk + audio).firstFrame, junk.size());
}

TEST(Mp3Frames, NotAudio)
{
    for (const QByteArray &bytes :
         {QByteArray(), QByteArray("hello, this is not an mp3 at all"), id3v2(20), QByteArray(5000, '\xFF'),
          QByteArray("RIFF....WAVEfmt ") + QByteArray(2000, '\0')}) {
        const Mp3Layout l = layoutOf(bytes);
        EXPECT_FALSE(l.audio) << bytes.left(16).toHex().constData();
    }
    // A file cut inside its last frame is still audio (players stop at the cut).
    const QByteArray cut = (frame() + frame() + frame()).left(2 * kFrame + 100);
    EXPECT_TRUE(layoutOf(cut).audio);
}

TEST(Mp3Frames, JoinCommandDecodesEachFileAndEncodesOnce)
{
    const qm::ToolPaths tools{QStringLiteral("/opt/qm/tools/")};
    const qm::Command c = mp3JoinCommand(tools, {QStringLiteral("/m/a b.mp3"), QStringLiteral("/m/c;d.mp3")},
                                         JoinFormat{48000, 256}, QStringLiteral("/out/addaudio.mp3.part"));
    EXPECT_EQ(c.program(), QStringLiteral("/opt/qm/tools/ffmpeg24503"));
    // Paths are whole arguments, whatever they hold; the output is MP3 whatever its name.
    EXPECT_EQ(c.arguments(),
              (QStringList{"-cb", "-i", "/m/a b.mp3", "-i", "/m/c;d.mp3", "-filter_complex",
                           "[0:a:0][1:a:0]concat=n=2:v=0:a=1[joined]", "-map", "[joined]", "-map_metadata", "0",
                           "-acodec", "libmp3lame", "-ar", "48000", "-ab", "256k", "-id3v2_version", "3",
                           "-write_id3v1", "1", "-f", "mp3", "-y",
                           "/out/addaudio.mp3.part"}));
}

TEST(Mp3Frames, LeadOfRealEncodersInfoFrames)
{
    // Written by ffmpeg's libmp3lame: an "Info" frame with the LAME part (delay 576), then sound.
    struct Case {
        const char *file;
        int rate, frameSamples, leadMs;
    };
    for (const Case &c : {Case{"lame-44100-stereo.mp3", 44100, 1152, 51}, // (1152 + 576 + 529) / 44.1
                          Case{"lame-22050-mono.mp3", 22050, 576, 76}}) {  // (576 + 576 + 529) / 22.05
        SCOPED_TRACE(c.file);
        QFile f(qmtest::fixturesDir() + QStringLiteral("mp3/") + QString::fromLatin1(c.file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const Mp3Layout l = layoutOf(f.readAll());
        ASSERT_TRUE(l.audio);
        EXPECT_GE(l.infoFrameEnd, 0);
        EXPECT_EQ(l.encoderDelay, 576);
        EXPECT_EQ(l.sound.sampleRate, c.rate);
        EXPECT_EQ(samplesPerFrame(l.sound), c.frameSamples);
        EXPECT_EQ(untrimmedLeadMs(l), c.leadMs);
    }
    // Without an info frame nothing says where the sound begins: no lead.
    EXPECT_EQ(untrimmedLeadMs(layoutOf(frame() + frame() + frame())), 0);
    // An info frame without a LAME part: only the frame itself.
    EXPECT_EQ(untrimmedLeadMs(layoutOf(frame("Xing") + frame() + frame())), 26);
}
