#pragma once

#include <QString>
#include <QStringList>

// One field row of an item type in the catalogue (VHItemDescriptor): where an
// item keeps the value ("fields"[key]), how the detail pane shows and edits it,
// and the flags that the item list and the title rewriting read. Rows are made
// only while the catalogue is built and never change afterwards, so they can be
// read from any thread.
class VHRowDescriptor final
{
public:
    qint64 type() const { return m_type; }         // a VHRowType
    const QString &key() const { return m_key; }   // unique within its item type
    const QString &label() const { return m_label; } // translated
    const QString &shortLabel() const { return m_shortLabel; } // the label unless the row names one

    // The choices of a pop-up row, in display order; empty for other rows. These
    // are the values stored in the item and written by importers, so they stay
    // untranslated: a stored choice must still match after the language changes.
    const QStringList &options() const { return m_options; }
    // The texts to show for options(), index by index (translated where the
    // choices are words of the user's language, such as "Male" and "Female").
    const QStringList &optionLabels() const { return m_optionLabels; }
    bool localizedOptions() const { return m_localizedOptions; }

    // Shown in view mode even when the item has no value for it.
    bool visibility() const { return m_visibility; }
    // Editing the row sets the item's title from its value.
    bool titleRewriter() const { return m_titleRewriter; }
    // The row's value may stand as the item's second line in lists.
    bool info() const { return m_info; }

private:
    friend class VHItemDescriptor;
    VHRowDescriptor() = default;

    qint64 m_type = 0;
    QString m_key;
    QString m_label;
    QString m_shortLabel;
    QStringList m_options;
    QStringList m_optionLabels;
    bool m_localizedOptions = false;
    bool m_visibility = false;
    bool m_titleRewriter = false;
    bool m_info = false;
};
