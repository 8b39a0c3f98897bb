#include "window/progresslist.h"

#include "window/progressdelegate.h"
#include "window/progressmodel.h"

#include "core/pathrules.h"
#include "core/sizetext.h"
#include "core/textrules.h"
#include "platform/startupstate.h"

#include <QDesktopServices>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QUrl>

namespace qm
{

namespace
{

const QString kRunTimeMessage = QStringLiteral("Run time message");
// Begins with a space because deleteThisFile puts it straight after the path.
const QString kNotThere = QStringLiteral(" either not exist or still being processed!");

// The pictures of the list, by index: 0 Windows media, 1 MP4/MOV, 2 FLV, 3 MKV, 4 RealMedia,
// 5 MPEG, 6 AVI, 7 audio, 8 the message row.
const char *const kIconFiles[kIconCount] = {"wmv.png",  "mp4.png", "flv.png",   "mkv.png",    "realmedia.png",
                                            "mpeg.png", "avi.png", "audio.png", "message.png"};

} // namespace

ProgressList::ProgressList(QWidget *parent) : QTreeView(parent), m_model(new ProgressModel(this))
{
    setModel(m_model);
    setItemDelegate(new ProgressDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(16, 16));
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    for (int c = 0; c < ProgressModel::ColumnCount; ++c)
        setColumnWidth(c, ProgressModel::columnWidth(c));

    loadIcons(startupState().programFolder + QStringLiteral("icons/progress/"));
    setTestMode(startupState().testMode);
    refreshColours();

    // The columns are wider than the view; an empty list has nothing to scroll to.
    const auto scrollBarRule = [this] {
        setHorizontalScrollBarPolicy(m_model->rowCount() == 0 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    };
    connect(m_model, &QAbstractItemModel::rowsInserted, this, scrollBarRule);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, scrollBarRule);
    connect(m_model, &QAbstractItemModel::modelReset, this, scrollBarRule);
    scrollBarRule();

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &ProgressList::showMenu);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            openRowFile(index.row());
    });

    confirm = [this](const QString &question) {
        return QMessageBox::question(this, QStringLiteral("Confirm"), question,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    inform = [this](const QString &message) {
        QMessageBox::information(this, QStringLiteral("Information"), message);
    };
    openFile = [](const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    m_steadyClock.start();
    clock = [this] { return m_steadyClock.elapsed(); };
}

QVector<QIcon> ProgressList::listIcons(const QString &folder)
{
    QVector<QIcon> icons;
    // An icon is added for each name even if its file is missing, so the later pictures keep their
    // index.
    for (const char *file : kIconFiles)
        icons << QIcon(folder + QString::fromLatin1(file));
    return icons;
}

void ProgressList::loadIcons(const QString &folder)
{
    m_model->setIcons(listIcons(folder));
}

void ProgressList::setTestMode(bool on)
{
    // Hidden outside test mode; the column and its key role stay.
    setColumnHidden(ProgressModel::Id, !on);
    if (on)
        setColumnWidth(ProgressModel::Id, ProgressModel::columnWidth(ProgressModel::Id));
}

void ProgressList::refreshColours()
{
    QVector<QColor> colours;
    if (QFile::exists(startupState().systemRoot + QStringLiteral("imhome.txt"))) {
        static const quint32 bgr[ProgressModel::ColumnCount] = {0xFFCCCC, 0x66FF66, 0xCCFFCC, 0x90EE90,
                                                                0xCCCCFF, 0x99FFFF, 0xE0FFFF, 0xFFCCCC};
        for (quint32 value : bgr)
            colours << colourFromBgr(value);
    }
    // Without the file the vector is still empty here, and passing it on brings back the system
    // colours.
    m_model->setColumnColours(colours);
}

QString ProgressList::outputExtension() const
{
    const AddRowContext context = m_context ? m_context() : AddRowContext{};
    // A split (operation 1) keeps the source clip's extension; the other operations use the chosen
    // output extension.
    return context.operation == 1 ? context.sourceExtension : context.outputExtension;
}

// The first call for an ID appends a row and stores its caption; a later call with the same
// caption also sets the icon, and one with a different caption renames the row. For example,
// adding "a.mp4" twice under ID 7 leaves one row, and the second call gives it its picture.
void ProgressList::addRow(const QString &caption, int runId, int reuseFlag, bool noBar)
{
    if (!m_startupDone)
        return;
    const AddRowContext context = m_context ? m_context() : AddRowContext{};
    // The row's picture follows the file it names; a caption without an extension (the message
    // row) takes the operation's.
    const QString ownExtension = extensionOf(caption);
    const QString extension = ownExtension.isEmpty() ? outputExtension() : ownExtension;

    int r = m_model->rowOfId(runId);
    if (r < 0) {
        ProgressModel::Row row;
        // The caption is held apart from the cells, so each other column sits at its number minus
        // one.
        row.cells[ProgressModel::Id - 1] = QString::number(runId);
        r = m_model->appendRow(row);
        scrollTo(m_model->index(r, 0));
    }
    // The second add of a caption to its row gives the row its icon and empties its Remaining
    // text. Rows are keyed by their ID: an older row with the same caption (a failed output whose
    // name is free again) keeps its result.
    if (m_model->row(r).caption == caption) {
        const int icon = progressRowIcon(runId, reuseFlag, context.operation, extension);
        // A negative result means there is no picture to set, and the row keeps the one it has.
        if (icon >= 0)
            m_model->setIcon(r, icon);
        m_model->setCell(r, ProgressModel::Remaining, QString());
    }
    m_model->setCaption(r, caption);

    // This also restarts the bar of an existing row at 0. With noBar the row's bar is left as it
    // is.
    if (!noBar)
        m_model->setBar(r, ProgressModel::Bar{true, true, 0});
}

void ProgressList::updateRow(const RowUpdate &u)
{
    if (!m_startupDone || m_model->rowCount() == 0)
        return;
    const int r = m_model->rowOfId(u.runId);
    if (r < 0)
        return; // e.g. the list was cleared while the run went on

    std::array<QString, ProgressModel::ColumnCount - 1> cells;
    cells[ProgressModel::Remaining - 1] = u.remaining;
    cells[ProgressModel::Size - 1] = u.size != 0 ? sizeText(u.size) : QString();
    cells[ProgressModel::Progress - 1] = u.progressText;
    cells[ProgressModel::Id - 1] = QString::number(u.runId);
    cells[ProgressModel::Elapsed - 1] = u.elapsed;
    cells[ProgressModel::OutputInfo - 1] = u.outputInfo;
    cells[ProgressModel::FullPath - 1] = u.fullPath;
    m_model->setCells(r, cells);

    ProgressModel::Bar bar = m_model->row(r).bar;
    if (!bar.present)
        return;
    if (u.moveBar && u.percent >= 1 && u.percent <= 98)
        bar.position = int(u.percent);
    if (!u.keepBar) {
        bar.position = 100;
        bar.visible = false;
    }
    m_model->setBar(r, bar);
    measureTimeLeft(u);
}

void ProgressList::measureTimeLeft(const RowUpdate &u)
{
    if (!u.keepBar)
        m_timeLeft.erase(u.runId);
    else if (u.moveBar && u.percent > 0)
        m_timeLeft[u.runId].update(double(u.percent) / 100.0, clock ? clock() : 0);
    refreshTimeLeft();
}

void ProgressList::stopTimeLeft()
{
    m_timeLeft.clear();
    refreshTimeLeft();
}

void ProgressList::refreshTimeLeft()
{
    std::optional<qint64> longest;
    for (const auto &[runId, left] : m_timeLeft)
        if (const std::optional<qint64> s = left.secondsLeft(); s && (!longest || *s > *longest))
            longest = s;
    const QString text = longest ? qm::timeLeftText(*longest) : QString();
    if (text == m_timeLeftText)
        return;
    m_timeLeftText = text;
    emit timeLeftChanged(text);
}

void ProgressList::updateRow(const QString &remaining, const QString &progressText, bool keepBar,
                             const QString &fullPath, bool moveBar, qint64 percent, qint64 size, int runId,
                             const QString &outputInfo, const QString &elapsed)
{
    // The values are matched by position, and several neighbours share a type, so a swapped pair
    // would still compile.
    updateRow(RowUpdate{remaining, progressText, keepBar, fullPath, moveBar, percent, size, runId, outputInfo,
                        elapsed});
}

// Unlike addRow and updateRow, this does not look at the start-up flag; an unknown ID is ignored.
void ProgressList::setOutputInfo(int runId, const QString &text)
{
    const int r = m_model->rowOfId(runId);
    if (r >= 0)
        m_model->setCell(r, ProgressModel::OutputInfo, text);
}

void ProgressList::clearRows()
{
    m_model->clearRows();
    stopTimeLeft();
}

void ProgressList::clearThisList()
{
    if (!confirm || !confirm(QStringLiteral("Confirm of Clearing all items in list?")))
        return;
    clearRows();
    // Both calls use the same ID, so the first creates the message row and the second renames it.
    // If the message is empty, the second call repeats the caption and so takes the path that sets
    // the icon.
    addRow(kRunTimeMessage, kMessageRowId, 0, true);
    const QString message = m_runTimeMessage ? m_runTimeMessage() : kRunTimeMessage;
    addRow(message.isEmpty() ? kRunTimeMessage : message, kMessageRowId, 0, true);
    // Has to follow addRow, because it finds the row by its ID.
    setOutputInfo(kMessageRowId, QStringLiteral("Idle"));
}

void ProgressList::deleteThisFile()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    const int r = current.row();
    const QString path = m_model->row(r).cells[ProgressModel::FullPath - 1];
    // A row whose bar still shows is being written: deleting it now would lose the run's output
    // without a word, so it is refused like a missing file.
    const bool running = m_model->row(r).bar.present && m_model->row(r).bar.visible;
    if (path.isEmpty() || running || !QFile::exists(path)) {
        if (inform)
            inform(path + kNotThere);
        return;
    }
    // The row goes only once the file has been removed; otherwise it stays, so its path is not
    // lost from the list.
    if (QFile::remove(path))
        m_model->removeRowAt(r);
}

void ProgressList::openRowFile(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QString path = m_model->row(row).cells[ProgressModel::FullPath - 1];
    // A row whose bar still shows is being written: not yet a file to open.
    const bool running = m_model->row(row).bar.present && m_model->row(row).bar.visible;
    if (!path.isEmpty() && !running && QFile::exists(path)) {
        // The status bar is told only when openFile was called and returned false.
        if (openFile && !openFile(path) && status)
            status(noOpenerMessage(path));
        return;
    }
    if (inform)
        inform(QStringLiteral("The requested file: ") + path + QLatin1Char('\n') + kNotThere);
}

void ProgressList::showMenu(const QPoint &pos)
{
    // The position only places the menu: deleteThisFile works on the current row, not on the row
    // under the pointer.
    QMenu menu(this);
    menu.addAction(QStringLiteral("Delete this file"), this, &ProgressList::deleteThisFile);
    menu.addAction(QStringLiteral("Clear this list"), this, &ProgressList::clearThisList);
    menu.exec(viewport()->mapToGlobal(pos));
}

int ProgressList::rowCount() const
{
    return m_model->rowCount();
}
int ProgressList::rowOfId(int runId) const
{
    return m_model->rowOfId(runId);
}

QString ProgressList::cellText(int row, int column) const
{
    return m_model->data(m_model->index(row, column), Qt::DisplayRole).toString();
}

// The row is passed on without a check here, as in barVisible and barPosition, so test the result
// of rowOfId for a negative number first.
int ProgressList::iconIndex(int row) const
{
    return m_model->row(row).icon;
}
bool ProgressList::barVisible(int row) const
{
    return m_model->row(row).bar.present && m_model->row(row).bar.visible;
}
int ProgressList::barPosition(int row) const
{
    return m_model->row(row).bar.position;
}

void ProgressList::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad carries the keypad modifier, which is masked out so that both keys
    // work. Ctrl, Shift or Alt with Enter goes to the base class.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (enter && plain && currentIndex().isValid()) {
        event->accept();
        openRowFile(currentIndex().row());
        // Returning here keeps the tree view from handling the same key press as well.
        return;
    }
    QTreeView::keyPressEvent(event);
}

} // namespace qm
