#pragma once
// A conversion window that draws nothing, for programs that drive a conversion run without the
// converter window (benchmarks, the crash tests' host): the inputs are set by hand, the log lines
// are kept, and messages go to standard error.

#include "operations/conversionhost.h"

#include <QStringList>

#include <cstdio>

namespace qmtest
{

class QuietConversionWindow : public qm::ConversionWindow
{
public:
    qm::conv::ConversionInputs in;
    qm::ConversionBuilderState state;
    QStringList log;

    qm::conv::ConversionInputs inputs() const override { return in; }
    qm::ConversionBuilderState &builderState() override { return state; }
    void addRow(const QString &, int, bool) override {}
    void updateRow(const qm::RowUpdate &) override {}
    void setRowInfo(int, const QString &) override {}
    void logInfo(const QString &line) override { log << line; }
    void clearLog() override {}
    void setStatus(int, const QString &) override {}
    void setConvertString(const QString &) override {}
    void busyOn() override {}
    void busyOff() override {}
    void showMessage(const QString &text) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
};

} // namespace qmtest
