/*
 * Finds the 8-byte date in a Matroska file by walking its element headers, and overwrites those
 * bytes in place. The reader loads the start of the file into memory and steps from the EBML
 * header into the segment, passing over its children until the segment information turns up. The
 * offset it returns is what the writer seeks to, so a read has to come before a write, on a file
 * whose layout has not changed since.
 */
#include "matroskadate.h"

#include <cstdio>
#include <vector>

namespace qmtools
{

namespace
{

constexpr std::uint32_t kEbmlHeader = 0x1A45DFA3;
constexpr std::uint32_t kSegment = 0x18538067;
constexpr std::uint32_t kInfo = 0x1549A966;
constexpr std::uint32_t kCluster = 0x1F43B675;
constexpr std::uint32_t kDateUtc = 0x4461;
constexpr size_t kLookAhead = 1 << 20;

struct Reader {
    const std::vector<unsigned char> &bytes;
    size_t pos = 0;

    // An element ID (its length marker kept) or a size (marker removed): 1 to 8 bytes.
    std::optional<std::uint64_t> vint(bool keepMarker, size_t maxLength)
    {
        // A failed read leaves pos where it was; only a complete one moves it on.
        if (pos >= bytes.size())
            return std::nullopt;
        const unsigned char first = bytes[pos];
        size_t length = 1;
        // The leading zero bits give the length: 0x44 has one, so the ID 0x44 0x61 takes two bytes
        // and stays 0x4461, while the size byte 0x88 takes one and becomes 8 without its marker.
        while (length <= maxLength && !(first & (0x80 >> (length - 1))))
            ++length;
        if (length > maxLength || pos + length > bytes.size())
            return std::nullopt;
        std::uint64_t value = keepMarker ? first : (first & (0xFF >> length));
        for (size_t i = 1; i < length; ++i)
            value = (value << 8) | bytes[pos + i];
        pos += length;
        return value;
    }
    std::optional<std::uint64_t> id() { return vint(true, 4); }
    std::optional<std::uint64_t> size() { return vint(false, 8); }
};

} // namespace

std::optional<MatroskaDate> readMatroskaDate(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return std::nullopt;
    std::vector<unsigned char> bytes(kLookAhead);
    // Cut to the bytes really read, so that the bounds checks also hold for a file shorter than
    // the look-ahead.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);

    Reader r{bytes};
    const auto header = r.id();
    const auto headerSize = r.size();
    // An empty optional compares unequal to the constant, so a failed ID read ends here too.
    if (header != kEbmlHeader || !headerSize || *headerSize > bytes.size())
        return std::nullopt;
    r.pos += *headerSize;
    if (r.id() != kSegment || !r.size()) // the segment's size may be "unknown": its children follow
        return std::nullopt;
    while (r.pos < bytes.size()) {
        const auto child = r.id();
        const auto childSize = r.size();
        if (!child || !childSize || *child == kCluster)
            return std::nullopt;
        if (*child != kInfo) {
            r.pos += *childSize;
            continue;
        }
        const size_t end = r.pos + *childSize;
        while (r.pos < end && r.pos < bytes.size()) {
            const auto element = r.id();
            const auto elementSize = r.size();
            if (!element || !elementSize)
                return std::nullopt;
            if (*element == kDateUtc && *elementSize == 8 && r.pos + 8 <= bytes.size()) {
                std::uint64_t v = 0;
                for (size_t i = 0; i < 8; ++i)
                    v = (v << 8) | bytes[r.pos + i];
                // The buffer begins at the file's first byte, so pos is also the file offset.
                return MatroskaDate{static_cast<long long>(r.pos), static_cast<std::int64_t>(v)};
            }
            r.pos += *elementSize;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

bool writeMatroskaDate(const std::string &path, const MatroskaDate &at, std::int64_t nanoseconds)
{
    // "r+b" neither creates nor truncates the file.
    std::FILE *f = std::fopen(path.c_str(), "r+b");
    if (!f)
        return false;
    unsigned char bytes[8];
    const auto v = static_cast<std::uint64_t>(nanoseconds);
    // Highest byte first, as the reader assembles it: i = 0 shifts by 56, i = 7 by 0.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(v >> (8 * (7 - i)));
    const bool ok = std::fseek(f, at.offset, SEEK_SET) == 0 && std::fwrite(bytes, 1, 8, f) == 8;
    // fclose comes first so that it runs even after a failed write; it also flushes, so its result
    // counts.
    return std::fclose(f) == 0 && ok;
}

} // namespace qmtools
