/*
 * Counts warnings per kind in a hash, with a list beside it remembering first-seen order, so that
 * warn() can cap the output and finish() can report the surplus in a steady order.
 */
#include "VHWarningBudget.h"

VHWarningBudget::VHWarningBudget(Category category, int linesPerKind)
    : m_category(category), m_linesPerKind(linesPerKind)
{
}

VHWarningBudget::~VHWarningBudget()
{
    finish();
}

void VHWarningBudget::warn(const QString &kind, const QString &line)
{
    qint64 &count = m_counts[kind];
    if (count == 0)
        m_kinds.append(kind);
    if (++count <= m_linesPerKind)
        qCWarning(m_category).noquote() << line;
}

void VHWarningBudget::finish()
{
    for (const QString &kind : std::as_const(m_kinds)) {
        // Five warnings against a limit of 3 leave 2 to report.
        const qint64 hidden = m_counts.value(kind) - m_linesPerKind;
        if (hidden > 0)
            qCWarning(m_category).noquote() << QStringLiteral("... and %1 more like this (%2)").arg(hidden).arg(kind);
    }
    // Clearing both keeps the destructor from repeating the report after an explicit finish().
    m_counts.clear();
    m_kinds.clear();
}
