// The probe helper's answers: whatever bytes a damaged or hostile helper prints, the reader neither
// crashes nor grows without bound, and the answers it finds do not depend on how the bytes were cut.

#include "fuzzsupport.h"

#include "core/probestream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace qm;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    ProbeAnswerReader whole;
    const QList<ProbeAnswerBlock> once = whole.feed(bytes);
    // The same bytes cut at a place the input chooses, and byte by byte.
    const qsizetype cut = bytes.isEmpty() ? 0 : qsizetype(static_cast<unsigned char>(bytes.at(0))) % (bytes.size() + 1);
    ProbeAnswerReader halves;
    QList<ProbeAnswerBlock> two = halves.feed(bytes.left(cut));
    two += halves.feed(bytes.mid(cut));
    ProbeAnswerReader bytewise;
    QList<ProbeAnswerBlock> each;
    for (const char c : bytes)
        each += bytewise.feed(QByteArray(1, c));
    const auto same = [](const QList<ProbeAnswerBlock> &a, const QList<ProbeAnswerBlock> &b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a[i].id != b[i].id || a[i].report != b[i].report)
                return false;
        return true;
    };
    QM_FUZZ_CHECK(same(once, two) && same(once, each));
    QM_FUZZ_CHECK(whole.damaged() == halves.damaged() && whole.damaged() == bytewise.damaged());
    qsizetype reported = 0;
    for (const ProbeAnswerBlock &b : once)
        reported += b.report.size();
    QM_FUZZ_CHECK(reported <= bytes.size());
    return 0;
}
