#pragma once
// The converter window as the window tests drive it: a first start (no stored settings), messages
// collected, every question answered yes, folder dialogs answered with browseAnswer, and the
// progress list's cells by run ID.

#include "platform/settingsstore.h"
#include "platform/startupstate.h"
#include "runner/jobtable.h"
#include "testenv.h"
#include "window/convertform.h"
#include "window/progresslist.h"
#include "window/sourcelistview.h"

#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

class ConverterFormFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using namespace std::chrono_literals;
        qm::initStartupState();
        QFile::remove(qm::hiveFilePath(qm::Hive::LocalMachine));
        form = std::make_unique<qm::TConvertForm>();
        form->setMessageSink([this](const QString &m) { messages << m; });
        form->setConfirmSink([](const QString &) { return true; });
        form->setBrowseSink([this](const QString &) { return browseAnswer; });
        ASSERT_TRUE(qmtest::waitFor([&] { return form->startupDone(); }, 5s));
    }
    void TearDown() override { form.reset(); }

    const qm::ConvertFormUi &ui() const { return form->ui(); }
    // The save and source folders chosen with their buttons, as a user does; waits until the list
    // build has written every clip's facts.
    void chooseVideoFolders(const QString &source, const QString &save)
    {
        using namespace std::chrono_literals;
        browseAnswer = save;
        ui().btnOutputFolder->click();
        browseAnswer = source;
        ui().btnInputFolder->click();
        ASSERT_TRUE(qmtest::waitFor(
            [&] {
                const QTreeWidget *lv = ui().LvInput;
                if (form->jobs().anyRunning() || lv->topLevelItemCount() == 0)
                    return false;
                for (int i = 0; i < lv->topLevelItemCount(); ++i)
                    if (lv->topLevelItem(i)->text(3).isEmpty())
                        return false;
                return true;
            },
            60s));
    }
    qm::ProgressList *list() const { return form->lvProgress(); }
    QString cell(int id, int column) const
    {
        const int row = list()->rowOfId(id);
        return row < 0 ? QString() : list()->cellText(row, column);
    }

    std::unique_ptr<qm::TConvertForm> form;
    QStringList messages;
    QString browseAnswer;
};
