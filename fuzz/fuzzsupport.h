#pragma once
// What the fuzz targets share: the libFuzzer entry points, a check that stops the run with a message
// (a finding is a crash, a sanitizer report or a failed check), a private temporary folder, and a
// reader that hands out the input piece by piece.

#include <QByteArray>
#include <QDir>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// Optional: only the targets that need a set-up define it.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace qm::fuzz
{

[[noreturn]] inline void fail(const char *what, const char *file, int line)
{
    std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

#define QM_FUZZ_CHECK(condition)                                                                         \
    do {                                                                                               \
        if (!(condition))                                                                              \
            ::qm::fuzz::fail(#condition, __FILE__, __LINE__);                                          \
    } while (false)

// A folder of this process's own under $TMPDIR (or /tmp), made once. The targets that read files
// keep them there, and point the program's home, config, data and runtime folders into it, so a run
// never touches the real home.
QString privateFolder();

// Hands out the input: numbers from its first bytes, the rest as bytes or text.
class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    // One byte (0 when the input is used up).
    uint8_t byte()
    {
        return m_pos < m_size ? m_data[m_pos++] : 0;
    }
    // A number 0..limit-1 from the next byte.
    int below(int limit) { return limit > 0 ? byte() % limit : 0; }
    // The bytes not handed out yet.
    QByteArray rest()
    {
        const QByteArray out(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(m_size - m_pos));
        m_pos = m_size;
        return out;
    }
    bool empty() const { return m_pos >= m_size; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace qm::fuzz
