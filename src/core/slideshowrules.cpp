/*
 * Builds the texts, picture list and tool commands for making a video from a folder of pictures,
 * and judges how the run ended. SlideshowOptions feeds both command builders, and usesMusic
 * decides for both whether sound goes in. ffmpegCommand expects numbered pictures in the form
 * renumberedName gives, while mencoderCommand reads paths from a list file in the form
 * pictureListText writes. After the run, judgeResult turns the tool's lines and the output size
 * into a verdict that resultLine puts into words. Nothing here starts a process or touches a file.
 */
#include "core/slideshowrules.h"

#include "core/pathrules.h"
#include "core/sizetext.h"
#include "core/textrules.h"

#include <QRegularExpression>

namespace qm::slideshow
{

namespace
{

// hundredths / 100 written with at most two decimals and a "0" in front of a number below 1.
QString twoDecimals(int hundredths)
{
    // Zero gives empty text, so frameRateText and qualityText handle 0 before they call this.
    if (hundredths == 0)
        return {};
    const int whole = hundredths / 100;
    int fraction = hundredths % 100;
    QString text = QString::number(whole);
    if (fraction == 0)
        return text;
    // Padding keeps 105 as "1.05" instead of "1.5"; one chop is enough for 150, because a fraction
    // of 0 has already returned.
    QString digits = QStringLiteral("%1").arg(fraction, 2, 10, QLatin1Char('0'));
    if (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    return text + QLatin1Char('.') + digits;
}

// tenths / 10 with one decimal ("%0.1f").
QString oneDecimal(int tenths)
{
    return QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10);
}

} // namespace

QString frameRateText(int position)
{
    if (position == 0)
        return QStringLiteral("0.00");
    QString text = twoDecimals(position);
    // Puts back the zero that twoDecimals dropped, so 50 reads "0.50" and not "0.5".
    if (position < 100 && position % 10 == 0)
        text += QLatin1Char('0');
    // Only these whole rates gain a decimal: 200 reads "2.0", while 500 stays "5".
    if (position == 100 || position == 200 || position == 300 || position == 400)
        text += QStringLiteral(".0");
    return text;
}

QString frameRateLabel(int position)
{
    return frameRateLabel(position, frameRateText(position));
}

QString frameRateLabel(int position, const QString &rateText)
{
    if (position <= 0)
        return rateText; // no pictures a second: nothing to say per picture
    // Below one picture a second the label gives the time per picture: position 50 yields "2.0
    // (2.0 seconds per frame) 0.50".
    if (position < 100) {
        // Each picture stays 1 / (p / 100) seconds.
        const QString seconds = QString::asprintf("%0.1f", 100.0 / position);
        return seconds + QStringLiteral(" (") + seconds + QStringLiteral(" seconds per frame) ") + rateText;
    }
    // Position 125 becomes 130 / 10 = 13 tenths, shown as "1.3".
    const QString fps = oneDecimal((position + 5) / 10); // p / 100 rounded to tenths, halves up
    return fps + QStringLiteral(" (") + fps + QStringLiteral(" frames per second)") + rateText;
}

QString qualityText(int position)
{
    if (position == 0)
        return QStringLiteral("0.0");
    // position counts tenths, so it is scaled to the hundredths twoDecimals expects: 25 gives
    // "2.5", and 30 gives "3", which gains ".0" below.
    QString text = twoDecimals(position * 10);
    if (position % 10 == 0)
        text += QStringLiteral(".0");
    return text;
}

QString qualityLabel(int position)
{
    return qualityText(position) + QStringLiteral(" (Lower is better)");
}

QStringList imageTypeItems()
{
    return {QStringLiteral("All"),   QStringLiteral(".Bmp"), QStringLiteral(".Jpg"),
            QStringLiteral(".Jpeg"), QStringLiteral(".png"), QStringLiteral(".gif")};
}

QString imageTypePattern(int index)
{
    const QStringList items = imageTypeItems();
    // Index 0 is "All"; it and any index outside the list select every picture type. A single type
    // comes back as its list text, such as ".Jpg", so whoever matches with it decides whether case
    // matters.
    if (index <= 0 || index >= items.size())
        return QStringLiteral(".jpg$|.jpeg$|.bmp$|.png$|.gif$");
    return items.at(index);
}

QStringList outputTypeItems()
{
    return {QStringLiteral(".avi"), QStringLiteral(".flv"), QStringLiteral(".m4v"), QStringLiteral(".mkv"),
            QStringLiteral(".mp4"), QStringLiteral(".mpg"), QStringLiteral(".wmv"), QStringLiteral(".webm")};
}

QString renumberedName(int index)
{
    // Five digits match the "%05d.jpg" that ffmpegCommand reads, so 7 gives "00007.jpg". A sixth
    // digit would break that fixed width, hence the empty result.
    if (index < 0 || index > 99999)
        return {};
    return QStringLiteral("%1.jpg").arg(index, 5, 10, QLatin1Char('0'));
}

QString outputBase(const QString &saveFolder, const QString &imageFolder, const QString &extension)
{
    // The extension is appended as it is and must bring its own dot, as the entries of
    // outputTypeItems do.
    return withTrailingSlash(saveFolder) + lastFolderName(imageFolder) + extension;
}

std::optional<FrameSize> parseFrameSize(const QString &text)
{
    // Five digits at most keep toInt from overflowing before the range check.
    static const QRegularExpression size(QStringLiteral("^\\s*(\\d{1,5})\\s*[xX]\\s*(\\d{1,5})\\s*$"));
    const QRegularExpressionMatch m = size.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int w = m.captured(1).toInt(), h = m.captured(2).toInt();
    // Checked before the sides are made even, so that "0x480" is refused instead of being raised
    // to 2x480. "641x481" passes and becomes 640x480.
    if (w < 2 || h < 2 || w > 16384 || h > 16384)
        return std::nullopt;
    return evenFrameSize(w, h);
}

FrameSize evenFrameSize(int width, int height)
{
    // Rounds down to even sides, which video formats with halved colour planes need; the floor of
    // 2 keeps a side of 1 from becoming 0.
    return {qMax(2, width - width % 2), qMax(2, height - height % 2)};
}

bool usesMusic(const SlideshowOptions &options)
{
    // A ticked music file that does not exist leaves the sound out instead of handing the tool a
    // missing input.
    return options.addMusic && options.musicExists && !options.musicFile.isEmpty();
}

std::optional<FrameSize> customSize(const SlideshowOptions &options)
{
    // Only a lower-case "x" counts here, although parseFrameSize by itself accepts "X" too.
    if (!options.customFrameTicked || !options.customFrameSize.contains(QLatin1Char('x')))
        return std::nullopt;
    return parseFrameSize(options.customFrameSize);
}

Command ffmpegCommand(const QString &imageWorkFolder, const SlideshowOptions &options, const QString &output)
{
    Command c(QStringLiteral("ffmpeg22900"));
    // "-r" before the input makes ffmpeg read the pictures at this rate, which sets how long each
    // one stays.
    c.options(QStringLiteral(" -r ") + options.frameRateText + QLatin1Char(' '));
    c.options(QStringLiteral(" -qscale ") + options.qualityText + QLatin1Char(' '));
    c.options(QStringLiteral(" -f image2 -i "))
        .path(withTrailingSlash(imageWorkFolder) + QStringLiteral("%05d.jpg"));
    // The music has to follow the pictures as a second input and come before the output options.
    // Its sound is copied, not encoded, so the output format must be able to hold that codec.
    if (usesMusic(options))
        c.options(QStringLiteral(" -i ")).path(options.musicFile).options(QStringLiteral(" -acodec copy "));
    if (const auto size = customSize(options))
        c.options(QStringLiteral(" -s ")).arg(size->text());
    // The output stays last, because ffmpeg applies the options in front of a file to that file.
    c.path(output);
    return c;
}

namespace
{

QString shellWord(const QString &word)
{
    // The pattern needs at least one character, so an empty word is quoted as '' and does not
    // vanish from the line.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

QString shellLine(const Command &command)
{
    QString line = shellWord(command.program());
    // Quoting word by word keeps an argument with spaces as one argument when the shell reads the
    // line.
    for (const QString &a : command.arguments())
        line += QLatin1Char(' ') + shellWord(a);
    return line;
}

Command winBashCommand(const ToolPaths &tools, const QString &scriptFile)
{
    Command c = tools.winBash();
    c.path(scriptFile);
    return c;
}

Command mencoderCommand(const ToolPaths &tools, const QString &listFile, const SlideshowOptions &options,
                        const QString &output)
{
    Command c = tools.mencoder31950();
    c.argShownAs(QStringLiteral("mf://@") + listFile,
                 QStringLiteral("mf://@\"") + listFile + QLatin1Char('"'));
    // "type=jpeg" applies to the whole list, so each picture is decoded as JPEG whatever its name
    // says.
    c.options(QStringLiteral(" -mf fps=") + options.frameRateText + QStringLiteral(":type=jpeg "));
    // Only text with a colon, such as "640:480", is taken as a size; otherwise no scale filter is
    // added.
    if (options.scaleText.contains(QLatin1Char(':')))
        c.options(QStringLiteral(" -vf ")).arg(QStringLiteral("scale=") + options.scaleText);
    if (usesMusic(options))
        c.options(QStringLiteral(" -audiofile "))
            .path(options.musicFile)
            .options(QStringLiteral(" -oac copy "));
    // The watermark is drawn as a subtitle, so it needs both a subtitle and a font file; "-subpos
    // 99" places it near the bottom edge.
    if (options.watermark && options.watermarkFilesExist) {
        c.options(QStringLiteral(" -sub ")).path(options.subtitleFile);
        c.options(QStringLiteral(" -subfont-text-scale 1.5  -font ")).path(options.fontFile);
        c.options(QStringLiteral(" -subpos 99 "));
    }
    c.options(QStringLiteral(" -ovc lavc -lavcopts vcodec=mjpeg -o ")).path(output);
    return c;
}

QByteArray pictureListText(const QString &imageFolder, const QStringList &pictures)
{
    QByteArray text;
    for (const QString &name : pictures)
        text += (withTrailingSlash(imageFolder) + name).toUtf8() + '\n';
    return text;
}

QByteArray testScriptText(const Command &mencoder, const ToolPaths &tools, const QString &imageFolder,
                          const SlideshowOptions &options, const QString &output)
{
    Command ffmpeg = tools.ffmpeg24503Head();
    ffmpeg.options(QStringLiteral(" -r ") + options.frameRateText + QLatin1Char(' '));
    ffmpeg.options(QStringLiteral(" -qscale ") + options.qualityText + QLatin1Char(' '));
    // This input pattern has unpadded numbers ("1.jpg"), unlike the five digits in ffmpegCommand.
    ffmpeg.options(QStringLiteral(" -f image2 -i "))
        .path(withTrailingSlash(imageFolder) + QStringLiteral("%d.jpg"));
    ffmpeg.options(QStringLiteral(" -y ")).path(output);
    // The script does not stop on an error: the ffmpeg line runs even when the mencoder line
    // fails. The closing read holds the terminal open until Enter, so the tools' messages can be
    // read.
    const QStringList lines = {QStringLiteral("#!/bin/sh"), QStringLiteral("sleep 1"), shellLine(mencoder),
                               shellLine(ffmpeg),
                               QStringLiteral("printf 'Press Enter to continue...'; read -r _")};
    return lines.join(QLatin1Char('\n')).toUtf8() + '\n';
}

QString renumberLine(int index, int count, const QString &picturePath, const QString &elapsed)
{
    return QStringLiteral("Processing file#") + QString::number(index) + QStringLiteral(" of ") +
           QString::number(count) + QStringLiteral(" - ") + namePart(picturePath) +
           QStringLiteral(" - Elapsed time: ") + elapsed + QLatin1Char('s');
}

std::optional<QString> framesOfLine(const QString &line)
{
    // nullopt lets the caller tell other tool output apart from a progress line.
    if (!patternMatch(QStringLiteral("(?i)frame="), line))
        return std::nullopt;
    return textBeforeMarker(line, QStringLiteral("fps"), false, line.trimmed());
}

QString jobProgressLine(const QString &frames, int count, const QString &elapsed)
{
    return QStringLiteral("Creating Video: ") + frames + QStringLiteral(" of ") + QString::number(count) +
           QStringLiteral(" - Elapsed time: ") + elapsed + QLatin1Char('s');
}

QString toolErrorLine(const QStringList &toolLines)
{
    static const QRegularExpression error(QStringLiteral(
        "Error while|Could not write|Cannot open|No such file or directory|command not found|"
        "Conversion failed|Invalid (frame size|argument|data)|Unable to find|not found!|Permission denied|"
        "No space left|Exiting\\.\\.\\. \\(|Error:|Unknown encoder|does not support"));
    // Searches from the end, so the latest matching line is the one reported.
    for (auto it = toolLines.crbegin(); it != toolLines.crend(); ++it)
        if (error.match(*it).hasMatch())
            return it->trimmed();
    return {};
}

SlideshowResult judgeResult(bool outputExists, qint64 outputBytes, const QStringList &toolLines)
{
    // Narrower than the pattern in toolErrorLine: a match here fails the run even when there is an
    // output. The wider texts, such as "Permission denied", only explain an output that is missing
    // or empty.
    static const QRegularExpression failed(
        QStringLiteral("Error while|Could not write|Cannot open (demuxer|file)|Conversion "
                       "failed|Exiting\\.\\.\\. \\(error"));
    QString failLine;
    // There is no early exit, so a later match replaces an earlier one and the last failure is
    // kept.
    for (const QString &line : toolLines)
        if (failed.match(line).hasMatch())
            failLine = line.trimmed();
    const QString toolSays = failLine.isEmpty() ? toolErrorLine(toolLines) : failLine;
    if (!outputExists)
        return {false, toolSays.isEmpty() ? QStringLiteral("the tool wrote no output file") : toolSays};
    // A file of a single byte counts as empty as well.
    if (outputBytes < 2)
        return {false, toolSays.isEmpty() ? QStringLiteral("the output file is empty") : toolSays};
    // A tool that breaks off can leave a partial video behind, so the size alone does not prove
    // success.
    if (!failLine.isEmpty())
        return {false, failLine};
    return {true, {}};
}

QString resultLine(const ResultFacts &facts, const SlideshowResult &result)
{
    QString line;
    // Canceling is tested first, because a stopped run can also carry a failed verdict and would
    // then read as "Failed!".
    if (facts.canceled)
        line = QStringLiteral("Canceled! ") + facts.outputFile + QStringLiteral(" [") + facts.sizeText +
               QStringLiteral("] Elapsed time: ") + facts.elapsed + QLatin1Char('s');
    else if (!result.ok)
        line = QStringLiteral("Failed! ") + result.reason + QStringLiteral(" - ") + facts.outputFile +
               QStringLiteral(" Elapsed time: ") + facts.elapsed + QLatin1Char('s');
    else
        line = QStringLiteral("Output: ") + facts.outputFile + QStringLiteral(" [") + facts.sizeText +
               QStringLiteral("] Finished in: ") + facts.elapsed + QLatin1Char('s');
    // The notes on skipped pictures and missing music follow all three outcomes, so a finished
    // video still reports what it lacks.
    if (facts.skipped == 1)
        line += QStringLiteral(" - 1 picture could not be read and was skipped");
    else if (facts.skipped > 1)
        line += QStringLiteral(" - ") + QString::number(facts.skipped) +
                QStringLiteral(" pictures could not be read and were skipped");
    if (!facts.missingMusic.isEmpty())
        line += QStringLiteral(" - music file not found, no sound added: ") + facts.missingMusic;
    return line;
}

QString lowSpaceMessage()
{
    return QStringLiteral("The current availabe freespace on this drive is less than 50MB\r\n"
                          "Please free up some space before processing.");
}

QString emptyFolderMessage(const QString &imageFolder)
{
    return QStringLiteral("There is no file found in this folder:\r\n\"") + imageFolder +
           QStringLiteral("\"!");
}

QString noReadablePictureMessage(const QString &imageFolder, int count)
{
    return QStringLiteral("None of the ") + QString::number(count) +
           QStringLiteral(" listed pictures could be read, so no video was made:\r\n\"") + imageFolder +
           QStringLiteral("\"");
}

QString playMissingMessage(const QString &outputFile)
{
    return QStringLiteral("The requested file: ") + outputFile +
           QStringLiteral("\r\n either not exist or still being processed!");
}

QString picCountText(int count)
{
    return QStringLiteral("Pic count = ") + QString::number(count);
}

QString folderSizeText(qint64 bytes)
{
    // Uses the same cut, three-digit form as other sizes: 1536 bytes reads "Folder size: 1.50 KB".
    return QStringLiteral("Folder size: ") + sizeText(bytes);
}

} // namespace qm::slideshow
