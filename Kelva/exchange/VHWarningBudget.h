#pragma once

#include <QHash>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

// Keeps a hostile file from flooding the log: the first few warnings of each
// kind are logged as they come, the rest only counted, and finish() (or the
// destructor) logs one line per kind with the number left out.
class VHWarningBudget final
{
public:
    using Category = const QLoggingCategory &(*)();

    explicit VHWarningBudget(Category category, int linesPerKind = 3);
    ~VHWarningBudget();
    VHWarningBudget(const VHWarningBudget &) = delete;
    VHWarningBudget &operator=(const VHWarningBudget &) = delete;

    void warn(const QString &kind, const QString &line);
    void finish();

private:
    Category m_category;
    int m_linesPerKind;
    QHash<QString, qint64> m_counts;
    QStringList m_kinds; // in the order they first came
};
