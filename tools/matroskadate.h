#pragma once
// The date of a Matroska file (its segment's DateUTC: nanoseconds since 2001-01-01 UTC), read and
// written in place. mkvmerge writes the moment of the merge there; a join gives its output the
// first clip's date again without another tool run.

#include <cstdint>
#include <optional>
#include <string>

namespace qmtools
{

struct MatroskaDate {
    long long offset = 0; // where the 8 bytes of the date lie in the file
    std::int64_t nanoseconds = 0;
};

// The date of a Matroska file, when its segment information holds one (in its first megabyte).
std::optional<MatroskaDate> readMatroskaDate(const std::string &path);
// Writes nanoseconds over the date found at offset; false when the file cannot be written.
bool writeMatroskaDate(const std::string &path, const MatroskaDate &at, std::int64_t nanoseconds);

} // namespace qmtools
