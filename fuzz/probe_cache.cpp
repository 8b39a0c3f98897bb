// The remembered probe results: a cache file that was cut short, edited or damaged reads as the
// entries it still holds, and those entries written and read again come back unchanged.

#include "fuzzsupport.h"

#include "core/probecache.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace qm;
    const ProbeCacheEntries entries = readProbeCache(fuzz::bytesOf(data, size));
    const QByteArray written = writeProbeCache(entries);
    QM_FUZZ_CHECK(readProbeCache(written) == entries);
    // Written again, the same lines (in any order: the entries are a hash).
    QList<QByteArray> once = written.split('\n');
    QList<QByteArray> twice = writeProbeCache(readProbeCache(written)).split('\n');
    std::sort(once.begin(), once.end());
    std::sort(twice.begin(), twice.end());
    QM_FUZZ_CHECK(once == twice);
    return 0;
}
