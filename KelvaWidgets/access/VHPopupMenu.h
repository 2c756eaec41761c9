#pragma once

#include <QList>
#include <QMenu>
#include <QPointer>

// A menu that pops up over a pane (a context menu, a chooser) and whose
// entries act only while it is open. A screen reader or voice control keeps
// the entries it has met and can press one through the accessibility
// interface long after the menu closed, when the rows the menu was opened for
// are no longer what the user looks at: once closed, its entries (those of
// its submenus too) are disabled, and those it disabled come back when it
// opens again. The press that closes the menu still runs.
class VHPopupMenu final : public QMenu
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHPopupMenu)

public:
    explicit VHPopupMenu(QWidget *parent = nullptr);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void disarm();
    void rearm();

    QList<QPointer<QAction>> m_disarmed;
};
