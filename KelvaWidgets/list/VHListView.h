#pragma once

#include <QListView>

// A list that a screen reader follows where the keyboard is. The row that
// becomes current is reported as the focus only while the list has the
// keyboard: a search typed elsewhere, which refills the list and picks its
// rows, leaves the screen reader in the field the keys go to. When the
// keyboard comes in, the current row is reported, so that a screen reader
// names the row and not only the list. A key that would move the row where
// it cannot selects the row nothing selected yet (VHSelectInPlace).
class VHListView : public QListView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHListView)

public:
    explicit VHListView(QWidget *parent = nullptr);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
