#pragma once

#include "VHItem.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QWaitCondition>
#include <QWidget>

#include <functional>


// The base of the main window's panes: a controller that owns the pane's view,
// the item it shows and hooks each pane overrides. What the panes share lives in
// the browse state (VHBrowseState), not here. Being no widget itself, its
// update() and close() never shadow QWidget's repaint and close.
class VHViewController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHViewController)

public:
    explicit VHViewController(QObject *parent = nullptr);
    ~VHViewController() override;

    // The pane's widget; the controller owns it until a layout or splitter
    // reparents it, and deletes it with itself in every case.
    QWidget *view() const { return m_view; }
    void setView(QWidget *view);

    // The item the pane shows (the represented object).
    VHItemPtr representedItem() const { return m_item; }

    // Redraws the pane from its item and the store; empty here.
    virtual void update();
    // Shows `item` when it is not the one shown already; the flags are the panes' own.
    virtual void changeItem(const VHItemPtr &item, bool edit, bool newItem, bool animate);
    virtual void cancelItem(const VHItemPtr &item);
    virtual void close();

    // Asks the user on the GUI thread from background work and waits for the
    // answer: `show` runs on the GUI thread and must call `answer` once with the
    // alert's return code (from a sheet's end handler, say). One question at a
    // time per pane. Never call it on the GUI thread: the answer comes from there.
    qint64 askFromBackground(const std::function<void(std::function<void(qint64)> answer)> &show);
    qint64 alertReturnCode() const;

private:
    mutable QMutex m_alertLock;
    QWaitCondition m_alertAnswered;
    bool m_alertPending = false;
    qint64 m_alertReturnCode = 0;

    QPointer<QWidget> m_view;
    VHItemPtr m_item;
};
