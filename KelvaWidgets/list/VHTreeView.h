#pragma once

#include <QTreeView>

// A tree (or a table of rows) that a screen reader follows where the keyboard
// is, as VHListView does for lists: the row that becomes current is reported
// as the focus only while the view has the keyboard, and the current row is
// reported when the keyboard comes in; a key that would move the row where it
// cannot selects the row nothing selected yet.
class VHTreeView final : public QTreeView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHTreeView)

public:
    explicit VHTreeView(QWidget *parent = nullptr);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
