#pragma once

#include <QFrame>

class QToolButton;
class VHMessageLabel;

// One line under the panes after an unlock that left records out because
// their files are damaged: how many, that the files are kept, and where the
// backups are. Close takes it away until the count changes or the next unlock.
class VHDamagedItemsNotice final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHDamagedItemsNotice)

public:
    explicit VHDamagedItemsNotice(QWidget *parent = nullptr);

    // Shows the line for `count` records and tells a screen reader (hides it
    // for 0).
    void showCount(int count, const QString &backupsFolder);
    int count() const { return m_count; }
    QString message() const;

private:
    VHMessageLabel *m_message;
    QToolButton *m_closeButton;
    int m_count = 0;
};
