/*
 * Redirects three process-wide hooks for the lifetime of one object: the program folder goes to a
 * temporary directory, the clock is pinned, and message boxes are collected in a list instead of
 * being shown.
 */
#pragma once

#include "core/clock.h"
#include "core/messages.h"
#include "core/programfolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// A throw-away program folder with a fixed clock, and a recorder for the
// message boxes the link shows.
class LinkTestFolder
{
public:
    LinkTestFolder()
    {
        pbx::ProgramFolder::set(m_dir.path());
        pbx::Clock::setOverride([] { return QDateTime(QDate(2024, 5, 17), QTime(9, 5, 0)); });
        pbx::setMsgPresenter([this](pbx::MsgKind, const QString &text, const QString &) {
            boxes.append(text);
            return pbx::MsgResult::Ok;
        });
    }
    ~LinkTestFolder()
    {
        // The presenter holds this, so it has to go before boxes is destroyed.
        pbx::setMsgPresenter({});
        pbx::Clock::setOverride({});
    }
    QString path() const { return m_dir.path(); }

    QStringList errorLogLines() const
    {
        // The name follows from the pinned clock. A missing file counts as no errors.
        QFile f(m_dir.filePath(QStringLiteral("ErrorLog/2024-05-17.txt")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void clearErrorLog() { QDir(m_dir.filePath(QStringLiteral("ErrorLog"))).removeRecursively(); }

    QStringList boxes;

private:
    QTemporaryDir m_dir;
};
