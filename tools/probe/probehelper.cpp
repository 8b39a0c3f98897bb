// qm-probe: one long-lived process that probes many clips with libavformat and prints, for each,
// the report `ffmpeg -i <clip>` prints about its input (the lines av_dump_format writes, the
// warnings met on the way, or "<path>: <reason>" for a file it cannot open).
//
// Standard input: one request a line, "<id> <path>", the path with '%' and every byte below 0x20
// written as %XX. Standard output: for each request, whenever it is done, "@<id> <length>\n" and
// then exactly <length> bytes of report. Requests run on up to --jobs threads at once, so answers
// may come in another order than asked.
//
// "<id>/streams <path>" asks instead for the streams with their packets counted, in the lines
//   ffprobe -v error -count_packets -of compact
//           -show_entries stream=codec_type,start_time,duration,nb_read_packets:stream_tags=DURATION
//                         :format=duration:format_tags=creation_time
// prints: one "stream|..." line a stream and a "format|duration=...[|tag:creation_time=...]" line
// (the whole file is read, nothing decoded); a file it cannot open gives one "<path>: <reason>" line.
// "<id>/headers <path>" gives the same lines from the headers alone, as ffprobe prints them without
// -count_packets ("nb_read_packets=N/A").
//
// A file that crashes or hangs libavformat takes only this process down: the program that feeds it
// notices, says so in that file's row and starts another one. The process ends at the end of its
// input once the work in hand is done, and with the program that started it.
//
//   qm-probe [--jobs N]

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

enum class Kind { Report, Streams, Headers };

struct Request {
    std::string id;
    std::string path;
    Kind kind = Kind::Report;
};

std::mutex g_mutex;
std::condition_variable g_changed;
std::deque<Request> g_queue;
bool g_inputEnded = false;
int g_busy = 0;
std::mutex g_outMutex;

// The report of the request this thread works on; libavformat's messages go there.
thread_local std::string *t_report = nullptr;
thread_local int t_printPrefix = 1;

void logToReport(void *avcl, int level, const char *fmt, va_list vl)
{
    if (level > av_log_get_level() || !t_report)
        return;
    char line[4096];
    av_log_format_line2(avcl, level, fmt, vl, line, sizeof line, &t_printPrefix);
    t_report->append(line);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string decodePath(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out.push_back(char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Opens the clip and reads its streams' parameters, as ffmpeg and ffprobe do; nullptr, with
// "<path>: <reason>" added to the report, when it cannot.
AVFormatContext *openClip(const std::string &path, std::string &report)
{
    AVFormatContext *ic = nullptr;
    AVDictionary *formatOptions = nullptr;
    av_dict_set(&formatOptions, "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
    const int opened = avformat_open_input(&ic, path.c_str(), nullptr, &formatOptions);
    av_dict_free(&formatOptions);
    if (opened < 0) {
        char reason[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(opened, reason, sizeof reason);
        report += path + ": " + reason + "\n";
        return nullptr;
    }
    if (avformat_find_stream_info(ic, nullptr) < 0) {
        report += path + ": could not find codec parameters\n";
        avformat_close_input(&ic);
        return nullptr;
    }
    return ic;
}

// What `ffmpeg -i` prints about its input, without its banner.
std::string reportOf(const std::string &path)
{
    std::string report;
    t_report = &report;
    t_printPrefix = 1;
    if (AVFormatContext *ic = openClip(path, report)) {
        av_dump_format(ic, 0, path.c_str(), 0);
        avformat_close_input(&ic);
    }
    t_report = nullptr;
    return report;
}

// A time as ffprobe prints it: seconds with six decimals, "N/A" when unknown.
std::string timeText(int64_t ts, AVRational timeBase)
{
    if (ts == AV_NOPTS_VALUE)
        return "N/A";
    char text[64];
    std::snprintf(text, sizeof text, "%f", double(ts) * av_q2d(timeBase));
    return text;
}

// The streams' facts, with every packet counted (the file read to its end, nothing decoded) or
// from the headers alone.
std::string streamsOf(const std::string &path, bool count)
{
    // Only the lines below make this answer: libavformat's messages are left out, as ffprobe's
    // "-v error" sends them elsewhere.
    std::string report;
    t_report = nullptr;
    AVFormatContext *ic = openClip(path, report);
    if (!ic)
        return report;
    std::vector<int64_t> counts(ic->nb_streams, 0);
    AVPacket *packet = av_packet_alloc();
    while (count && packet && av_read_frame(ic, packet) >= 0) {
        if (packet->stream_index >= 0 && unsigned(packet->stream_index) < ic->nb_streams) {
            // Streams found while reading have no count before now.
            counts.resize(ic->nb_streams, 0);
            ++counts[size_t(packet->stream_index)];
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    counts.resize(ic->nb_streams, 0);
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream *st = ic->streams[i];
        const char *type = av_get_media_type_string(st->codecpar->codec_type);
        report += std::string("stream|codec_type=") + (type ? type : "unknown") +
                  "|start_time=" + timeText(st->start_time, st->time_base) +
                  "|duration=" + timeText(st->duration, st->time_base) +
                  "|nb_read_packets=" + (count ? std::to_string(counts[i]) : std::string("N/A"));
        if (const AVDictionaryEntry *d = av_dict_get(st->metadata, "DURATION", nullptr, 0))
            report += std::string("|tag:") + d->key + "=" + d->value;
        report += "\n";
    }
    report += "format|duration=" + timeText(ic->duration, AV_TIME_BASE_Q);
    if (const AVDictionaryEntry *d = av_dict_get(ic->metadata, "creation_time", nullptr, 0))
        report += std::string("|tag:") + d->key + "=" + d->value;
    report += "\n";
    avformat_close_input(&ic);
    return report;
}

void answer(const std::string &id, const std::string &report)
{
    const std::string block = "@" + id + " " + std::to_string(report.size()) + "\n" + report;
    std::lock_guard lock(g_outMutex);
    size_t written = 0;
    while (written < block.size()) {
        const ssize_t n = ::write(1, block.data() + written, block.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            std::_Exit(0); // nobody reads the answers any more
        written += size_t(n);
    }
}

void work()
{
    for (;;) {
        Request r;
        {
            std::unique_lock lock(g_mutex);
            g_changed.wait(lock, [] { return !g_queue.empty() || g_inputEnded; });
            if (g_queue.empty())
                return;
            r = std::move(g_queue.front());
            g_queue.pop_front();
            ++g_busy;
        }
        answer(r.id, r.kind == Kind::Report ? reportOf(r.path) : streamsOf(r.path, r.kind == Kind::Streams));
        std::lock_guard lock(g_mutex);
        --g_busy;
        g_changed.notify_all();
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Ends with the program that started it, even while a clip holds a thread.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::signal(SIGPIPE, SIG_IGN);
    int jobs = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc) {
            jobs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: qm-probe [--jobs N]\n");
            return 2;
        }
    }
    jobs = jobs < 1 ? 1 : jobs > 64 ? 64 : jobs;
    av_log_set_level(AV_LOG_INFO);
    av_log_set_callback(logToReport);

    std::vector<std::thread> workers;
    for (int k = 0; k < jobs; ++k)
        workers.emplace_back(work);

    std::string line;
    while (std::getline(std::cin, line)) {
        const size_t blank = line.find(' ');
        if (blank == std::string::npos || blank == 0)
            continue;
        std::string id = line.substr(0, blank);
        Kind kind = Kind::Report;
        if (const size_t slash = id.find('/'); slash != std::string::npos) {
            const std::string asked = id.substr(slash);
            if (asked != "/streams" && asked != "/headers")
                continue;
            kind = asked == "/streams" ? Kind::Streams : Kind::Headers;
            id.resize(slash);
        }
        std::lock_guard lock(g_mutex);
        g_queue.push_back({id, decodePath(line.substr(blank + 1)), kind});
        g_changed.notify_one();
    }
    {
        std::unique_lock lock(g_mutex);
        g_inputEnded = true;
        g_changed.notify_all();
        // The work in hand is finished; a clip that hangs a thread does not keep the process.
        g_changed.wait_for(lock, std::chrono::seconds(30), [] { return g_queue.empty() && g_busy == 0; });
        if (!g_queue.empty() || g_busy != 0)
            std::_Exit(0);
    }
    for (std::thread &t : workers)
        t.join();
    return 0;
}
