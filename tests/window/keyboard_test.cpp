// The converter window without a mouse: reaching every control with Tab, picking clips with the
// keys or through assistive technology, the bottom bar's shortcuts, and every control's accessible
// name, label and the progress bar's figure as a screen reader reads them.
#include "accessnames.h"
#include "formfixture.h"
#include "runner/jobtable.h"
#include "testenv.h"
#include "window/clipprobe.h"
#include "window/optionlist.h"
#include "window/progresslist.h"
#include "window/progressmodel.h"
#include "window/sourcelistview.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

using namespace qm;
using namespace std::chrono_literals;

namespace
{

class KeyboardFormTest : public ConverterFormFixture
{
protected:
    void SetUp() override
    {
        ConverterFormFixture::SetUp();
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    int pendingId() const
    {
        for (int r = 0; r < list()->rowCount(); ++r)
            if (list()->cellText(r, ProgressModel::Remaining) == QLatin1String("PENDING"))
                return list()->cellText(r, ProgressModel::Id).toInt();
        return -1;
    }
    QStringList pendingCells() const
    {
        QStringList cells;
        const int row = list()->rowOfId(pendingId());
        for (int c = 0; c < ProgressModel::ColumnCount; ++c)
            cells << (row < 0 ? QString() : list()->cellText(row, c));
        return cells;
    }
    static QWidget *focused() { return QApplication::focusWidget(); }
    // Presses Tab until target has the focus; false when a whole round of the window never gets there.
    static bool tabTo(QWidget *target)
    {
        for (int i = 0; i < 120 && focused() != target; ++i)
            QTest::keyClick(focused() ? focused() : target->window(), Qt::Key_Tab);
        return focused() == target;
    }
    // Presses key on the focused control until pred holds (at most limit presses).
    static bool pressUntil(Qt::Key key, const std::function<bool()> &pred, int limit = 40)
    {
        for (int i = 0; i < limit && !pred(); ++i)
            QTest::keyClick(focused(), key);
        return pred();
    }
    bool probed() const
    {
        return qmtest::waitFor([&] { return !form->jobs().isRunning(jobname::LvInputInfo) && pendingId() > 0; },
                               20s);
    }
};

} // namespace

TEST_F(KeyboardFormTest, KeyboardOnlyConversionGivesTheMousePathsRowAndResult)
{
    const QString src = qmtest::newDir("keys-src");
    const QString save = qmtest::newDir("keys-save");
    qmtest::ClipSpec spec;
    spec.seconds = 2;
    spec.size = "160x120";
    spec.extraArgs = {"-c:v", "mpeg4", "-c:a", "libmp3lame"};
    ASSERT_TRUE(qmtest::makeClip(src + "a.avi", spec));
    ASSERT_TRUE(qmtest::makeClip(src + "clip.avi", spec));

    // The folders: Space on their buttons opens the (answered) folder dialogs.
    browseAnswer = save;
    ASSERT_TRUE(tabTo(ui().btnOutputFolder));
    QTest::keyClick(focused(), Qt::Key_Space);
    browseAnswer = src;
    ASSERT_TRUE(tabTo(ui().btnInputFolder));
    QTest::keyClick(focused(), Qt::Key_Space);
    ASSERT_TRUE(qmtest::waitFor([&] { return !form->jobs().anyRunning() && ui().LvInput->topLevelItemCount() == 2 &&
                                             !ui().LvInput->topLevelItem(1)->text(3).isEmpty(); },
                                60s));

    // Tab to the list: the row the focus lands on is picked with Enter, though Tab only made it
    // current (a list of one clip offers no other key to pick it).
    ASSERT_TRUE(tabTo(ui().LvInput));
    ASSERT_TRUE(ui().LvInput->currentItem());
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_TRUE(probed());
    EXPECT_EQ(form->selectedClip().fileName, QStringLiteral("a.avi"));

    // Arrow down to the clip: its facts and the pending row appear.
    ASSERT_TRUE(pressUntil(Qt::Key_Down, [&] {
        return ui().LvInput->currentItem() && ui().LvInput->currentItem()->text(0) == "clip.avi";
    }));
    ASSERT_TRUE(probed());
    EXPECT_EQ(form->selectedClip().fileName, QStringLiteral("clip.avi"));
    EXPECT_TRUE(ui().lblViewName->text().endsWith(QStringLiteral("clip.avi")));
    EXPECT_EQ(form->clipFacts().durationSeconds, 2);

    // The operation: Space on it runs the selector; the arrow keys move Partial to ALL.
    ASSERT_TRUE(tabTo(ui().rgSelectProcessButtons->button(0)));
    QTest::keyClick(focused(), Qt::Key_Space);
    EXPECT_TRUE(ui().rgSelectProcessButtons->button(0)->isChecked());
    ASSERT_TRUE(tabTo(ui().rbtnPartial));
    QTest::keyClick(focused(), Qt::Key_Right);
    ASSERT_TRUE(ui().rbtnALL->isChecked());
    EXPECT_FALSE(form->optionRowCaptions().contains(QStringLiteral("Start Time At (Hr:Min:Sec)")));
    ASSERT_TRUE(tabTo(ui().cBoxConvertType));
    ASSERT_TRUE(pressUntil(Qt::Key_Down, [&] { return ui().cBoxConvertType->currentText() == ".mp4"; }));
    const QStringList byKeys = pendingCells();
    EXPECT_EQ(byKeys.value(ProgressModel::FullPath), save + "clip-Convert.mp4");

    // The mouse path on the same clip composes the very same pending row.
    ui().LvInput->setCurrentItem(ui().LvInput->findItems("clip.avi", Qt::MatchExactly).first());
    form->LvInputMouseUp();
    ASSERT_TRUE(probed());
    EXPECT_EQ(pendingCells(), byKeys);

    // Start by its shortcut; the row ends as it does for the mouse.
    const int id = pendingId();
    QTest::keyClick(form.get(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(qmtest::waitFor([&] { return form->converterBusy(); }, 5s));
    ASSERT_TRUE(qmtest::waitFor([&] {
        const QString r = cell(id, ProgressModel::Remaining);
        return !form->converterBusy() && (r == "Done" || r == "Failed!");
    }, 60s));
    EXPECT_EQ(cell(id, ProgressModel::Remaining), QStringLiteral("Done"))
        << cell(id, ProgressModel::OutputInfo).toStdString();
    EXPECT_EQ(cell(id, ProgressModel::Progress), QStringLiteral("100%"));
    EXPECT_NEAR(qmtest::probe(save + "clip-Convert.mp4").duration, 2.0, 0.2);

    // F5 lists the folder again; a row selected by assistive technology is picked as a click picks it.
    QTest::keyClick(form.get(), Qt::Key_F5);
    ASSERT_TRUE(qmtest::waitFor([&] { return ui().LvInput->findItems("clip-Convert.mp4", Qt::MatchExactly).isEmpty() &&
                                             ui().LvInput->topLevelItemCount() == 2 && !form->jobs().anyRunning(); },
                                20s));
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(ui().LvInput);
    ASSERT_TRUE(table && table->tableInterface());
    const int row = ui().LvInput->indexOfTopLevelItem(ui().LvInput->findItems("a.avi", Qt::MatchExactly).first());
    ASSERT_TRUE(table->tableInterface()->selectRow(row));
    ASSERT_TRUE(qmtest::waitFor([&] { return form->selectedClip().fileName == QLatin1String("a.avi"); }, 5s));
    EXPECT_EQ(ui().LvInput->currentItem()->text(0), QStringLiteral("a.avi"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(KeyboardFormTest, SpaceInAListWithBoxesTicksThePickedRowAndEnterPicksAudio)
{
    const QString src = qmtest::newDir("keys-join");
    qmtest::ClipSpec spec;
    spec.seconds = 1;
    spec.size = "64x48";
    spec.extraArgs = {"-c:v", "mpeg4", "-c:a", "libmp3lame"};
    ASSERT_TRUE(qmtest::makeClip(src + "one.avi", spec));
    ASSERT_TRUE(qmtest::makeClip(src + "two.avi", spec));
    browseAnswer = src;
    ui().P1->setCurrentWidget(ui().InputJoinTab);
    ui().btnSelectJoinFolder->click();
    ASSERT_TRUE(qmtest::waitFor([&] { return ui().LvInputJoin->topLevelItemCount() == 2 && !form->jobs().anyRunning(); },
                                30s));
    ASSERT_TRUE(tabTo(ui().LvInputJoin));
    ASSERT_TRUE(pressUntil(Qt::Key_Down, [&] {
        return ui().LvInputJoin->currentItem() && ui().LvInputJoin->currentItem()->text(0) == "two.avi";
    }));
    QTest::keyClick(focused(), Qt::Key_Space);
    EXPECT_EQ(ui().LvInputJoin->currentItem()->checkState(0), Qt::Checked);
    EXPECT_EQ(form->joinSelection().name, QStringLiteral("two.avi"));
    QTest::keyClick(focused(), Qt::Key_Space);
    EXPECT_EQ(ui().LvInputJoin->currentItem()->checkState(0), Qt::Unchecked);
    // Check ALL by the keyboard runs its handler: every box ticked, the second row picked.
    ASSERT_TRUE(tabTo(ui().chkboxJoinAllCheck));
    QTest::keyClick(focused(), Qt::Key_Space);
    EXPECT_EQ(ui().LvInputJoin->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(form->joinSelection().rowCountText, QStringLiteral("2"));

    // The Audio list: Enter on a row picks it.
    spec.video = false;
    spec.extraArgs.clear();
    ASSERT_TRUE(qmtest::makeClip(src + "one.mp3", spec));
    ASSERT_TRUE(qmtest::makeClip(src + "two.mp3", spec));
    ui().P1->setCurrentWidget(ui().AudioTab);
    ui().btnSelectAudioFolder->click();
    ASSERT_TRUE(qmtest::waitFor([&] { return ui().LvAudioIn->topLevelItemCount() == 2 && !form->jobs().anyRunning(); },
                                30s));
    ui().LvAudioIn->setFocus();
    ui().LvAudioIn->setCurrentItem(ui().LvAudioIn->topLevelItem(1), 0, QItemSelectionModel::NoUpdate);
    ui().LvAudioIn->topLevelItem(1)->setSelected(true);
    QTest::keyClick(ui().LvAudioIn, Qt::Key_Return);
    EXPECT_EQ(form->audioSelection().name, QStringLiteral("two.mp3"));
}

TEST_F(KeyboardFormTest, EveryControlHasANameAndTheOptionsAreReadWithTheirCaptions)
{
    // Every operation shows its own option rows: each row's caption names its control.
    for (int op = 0; op < 5; ++op) {
        ui().rgSelectProcessButtons->button(op)->click();
        const QStringList missing = qmtest::unnamedControls(form.get());
        EXPECT_TRUE(missing.isEmpty()) << "operation " << op << ": " << missing.join(", ").toStdString();
        const OptionList *rows = form->lvOption();
        for (int r = 0; r < rows->rowCount(); ++r) {
            QWidget *control = rows->control(r);
            if (!control)
                continue;
            EXPECT_EQ(control->accessibleName(), rows->caption(r).simplified());
            const QList<QWidget *> parts = focusableParts(control);
            ASSERT_FALSE(parts.isEmpty()) << rows->caption(r).toStdString();
            // The caption's label is tied to the control, so a screen reader reads them together.
            const QLabel *caption = nullptr;
            for (const QLabel *l : rows->findChildren<QLabel *>())
                if (l->text() == rows->caption(r))
                    caption = l;
            ASSERT_TRUE(caption);
            EXPECT_TRUE(caption->isVisible()) << rows->caption(r).toStdString();
            EXPECT_EQ(caption->buddy(), parts.first()) << rows->caption(r).toStdString();
            if (parts.first() == control) {
                // Read with its caption: the control is labelled by the caption's label.
                QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
                ASSERT_TRUE(iface);
                QStringList labels;
                for (const auto &relation : iface->relations(QAccessible::Label))
                    labels << relation.first->text(QAccessible::Name);
                EXPECT_TRUE(labels.contains(rows->caption(r))) << rows->caption(r).toStdString();
            }
            // Every part is shown and on the Tab path of the window.
            for (QWidget *part : parts) {
                EXPECT_TRUE(part->isVisible()) << part->objectName().toStdString();
                EXPECT_TRUE(part->focusPolicy() & Qt::TabFocus) << part->objectName().toStdString();
            }
        }
    }
    const auto keys = [](const QPushButton *b) { return b->shortcut().toString(); };
    EXPECT_EQ(keys(ui().btnStart), QStringLiteral("Ctrl+Return"));
    EXPECT_EQ(keys(ui().btnCancel), QStringLiteral("Esc"));
    EXPECT_EQ(keys(ui().btnRefreshList), QStringLiteral("F5"));
    EXPECT_EQ(keys(ui().btnExit), QStringLiteral("Ctrl+Q"));
}

TEST_F(KeyboardFormTest, ChoosingWithTheKeysKeepsTheFocusWhereAClickHandsItToTheList)
{
    ui().LvInput->setFocus();
    QTest::mouseClick(ui().rbtnALL, Qt::LeftButton);
    ASSERT_TRUE(ui().rbtnALL->isChecked());
    EXPECT_EQ(focused(), ui().LvInput); // the mouse behaviour stays
    QTest::mouseClick(ui().rbtnPartial, Qt::LeftButton);
    EXPECT_EQ(focused(), ui().LvInput);

    struct Case {
        QWidget *control;
        Qt::Key key;
        QWidget *focusAfter; // the control the choice lands on
        std::function<bool()> chosen;
    };
    QComboBox *sound = ui().cboxIncludeSound;
    const Case cases[] = {
        {ui().cboxVolume, Qt::Key_Down, ui().cboxVolume, [&] { return ui().cboxVolume->currentIndex() == 1; }},
        {ui().cboxSharpness, Qt::Key_Down, ui().cboxSharpness, [&] { return ui().cboxSharpness->currentText() == "+10%"; }},
        {ui().ComboBoxFramePreset, Qt::Key_Down, ui().ComboBoxFramePreset,
         [&] { return ui().ComboBoxFramePreset->currentText() == "1280x720"; }},
        // The sound choice rebuilds the rows and shows the Add Audio list: the focus stays on the box.
        {sound, Qt::Key_Down, sound, [&] { return sound->currentIndex() == 1 && ui().P1->currentWidget() == ui().AddAudioTab; }},
        {sound, Qt::Key_Up, sound, [&] { return sound->currentIndex() == 0; }},
        {ui().SpinEditEndS, Qt::Key_Up, ui().SpinEditEndS, [&] { return ui().SpinEditEndS->value() == 24; }},
        {ui().rbtnPartial, Qt::Key_Right, ui().rbtnALL, [&] { return ui().rbtnALL->isChecked(); }},
        {ui().rgSelectProcessButtons->button(0), Qt::Key_Right, ui().rgSelectProcessButtons->button(1),
         [&] { return form->operation() == ConverterOperation::Split; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control->objectName().toStdString());
        c.control->setFocus();
        ASSERT_EQ(focused(), c.control);
        QTest::keyClick(c.control, c.key);
        EXPECT_TRUE(c.chosen());
        EXPECT_EQ(focused(), c.focusAfter);
    }
}

TEST(ProgressAccessibleText, TheBarsFigureIsReadInsteadOfTheCellText)
{
    ProgressModel model;
    ProgressModel::Row row;
    row.cells[ProgressModel::Progress - 1] = QStringLiteral("-");
    model.appendRow(row);
    const QModelIndex cell = model.index(0, ProgressModel::Progress);
    EXPECT_FALSE(cell.data(Qt::AccessibleTextRole).isValid());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setBar(0, {true, true, 45});
    EXPECT_EQ(cell.data(Qt::AccessibleTextRole).toString(), QStringLiteral("45%"));
    EXPECT_EQ(cell.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Progress bar at 45 percent"));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_TRUE(changed.first().at(2).value<QList<int>>().contains(Qt::AccessibleTextRole));
    model.setBar(0, {true, false, 100});
    EXPECT_FALSE(cell.data(Qt::AccessibleTextRole).isValid());
}
