#pragma once
// A console command, composed from pieces in a fixed order, kept as two things at once:
// the argument vector that is executed (no shell ever reads it) and the display text shown in
// the log, in rows and in "zTest.bat", where paths stand in double quotes.
//
//   Command c(tools.ffmpeg24503());
//   c.options(" -cb ").flag("-i").path(clip).options(" -vcodec libx264 -vpre superfast ").path(out);
//
// options() splits a text on blanks (it holds option words only, never a path); path() and arg()
// add exactly one argument, whatever it contains.

#include <QString>
#include <QStringList>

namespace qm {

class Command {
public:
    Command() = default;
    // program: the executable (full path or bare name found on the search path).
    // displayName: how the program is written in the display text (default: program).
    explicit Command(QString program, QString displayName = {});

    // Option words: the text is split on blanks; empty pieces are dropped.
    Command &options(const QString &text);
    // One argument, shown as it is.
    Command &arg(const QString &argument);
    // One argument, shown in double quotes (file and folder paths).
    Command &path(const QString &path);
    // One argument shown as written (e.g. file:"<folder>"), passed as value.
    Command &argShownAs(const QString &value, const QString &shown);
    // Option words that are executed but left out of the display text: tuning of ours that the
    // command line people see does not carry.
    Command &unshown(const QString &text);

    // Inserts a piece's arguments (and shown words) right after the last "-i <file>" pair, or
    // at the start when there is none: a further input of an ffmpeg command.
    Command &insertAfterLastInput(const Command &piece);
    // Inserts a piece's arguments (and shown words) before the last argument (the output).
    Command &insertBeforeLast(const Command &piece);

    const QString &program() const { return m_program; }
    const QStringList &arguments() const { return m_args; }
    bool isEmpty() const { return m_program.isEmpty(); }

    // The command line for people: program, then each argument separated by one blank,
    // paths quoted.
    QString displayText() const;

    bool operator==(const Command &other) const = default;

private:
    QString m_program;
    QString m_displayName;
    QStringList m_args;
    QStringList m_shown;
};

}  // namespace qm
