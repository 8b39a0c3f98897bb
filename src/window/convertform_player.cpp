// The preview player's parts of the converter window and the time marks it sets.
#include "window/convertform.h"

#include "core/playerrules.h"
#include "window/cpumeter.h"
#include "window/playerpanel.h"
#include "window/updatecheck.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

namespace qm
{

void TConvertForm::createPlayerParts()
{
    m_player = std::make_unique<PlayerPanel>(*this);
    m_updateCheck = std::make_unique<UpdateCheck>(*this);
    m_cpuMeter = std::make_unique<CpuMeter>(*this);
}

namespace
{

// Sets the three fields without running their change handlers one by one (each would judge a
// half-set time and could warn about an order that the next field puts right).
void setClockFields(QSpinBox *h, QSpinBox *m, QSpinBox *s, const ClockReading &r)
{
    const QSignalBlocker bh(h), bm(m), bs(s);
    h->setValue(r.hours);
    m->setValue(r.minutes);
    s->setValue(r.seconds);
}

} // namespace

void TConvertForm::setStartAndEndTime(const TimeMarks &marks)
{
    setClockFields(m_ui.SpinEditEndH, m_ui.SpinEditEndM, m_ui.SpinEditEndS, marks.end);
    m_ui.EditEndTime->setText(clockFieldsText(marks.end.hours, marks.end.minutes, marks.end.seconds));
    setClockFields(m_ui.SpinEditStartH, m_ui.SpinEditStartM, m_ui.SpinEditStartS, marks.start);
    startTimeChanged();
}

void TConvertForm::setEndTime(const ClockReading &end)
{
    setClockFields(m_ui.SpinEditEndH, m_ui.SpinEditEndM, m_ui.SpinEditEndS, end);
    endTimeChanged();
}

} // namespace qm
