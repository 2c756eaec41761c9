#pragma once

#include "VHItem.h"
#include "VHSortKey.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QWaitCondition>

#include <functional>

class QWidget;
class VHWindow;

// The base of the main window's panes: a controller that owns the pane's view,
// the weak link to the window controller, the edit, animation, busy and sort
// state the panes read from one another, and hooks each pane overrides. Every
// field starts at zero, false or null. Being no widget itself, its update() and
// close() never shadow QWidget's repaint and close.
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

    bool editMode() const { return m_editMode; }
    void setEditMode(bool on) { m_editMode = on; }
    bool animate() const { return m_animate; }
    void setAnimate(bool on) { m_animate = on; }
    bool busy() const { return m_busy; }
    void setBusy(bool on) { m_busy = on; }
    VHSortKey sorting() const { return m_sorting; }
    void setSorting(VHSortKey sorting) { m_sorting = sorting; }
    bool sortDescending() const { return m_sortDescending; }
    void setSortDescending(bool on) { m_sortDescending = on; }
    VHWindow *window() const;
    void setWindow(VHWindow *window);

    // The item the pane shows (the represented object).
    VHItemPtr representedItem() const { return m_item; }

    // Redraws the pane from its item and the store; empty here.
    virtual void update();
    // Shows `item` when it is not the one shown already; the flags are the panes' own.
    virtual void changeItem(const VHItemPtr &item, bool edit, bool newItem, bool animate);
    virtual void cancelItem(const VHItemPtr &item);
    virtual void close();

    // A change among an item's children: the pane updates after the current event.
    void subitemChanged();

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

    bool m_editMode = false;
    bool m_animate = false;
    bool m_busy = false;
    bool m_sortDescending = false;
    QPointer<VHWindow> m_window;
    QPointer<QWidget> m_view;
    VHSortKey m_sorting = VHSortKey::None;
    VHItemPtr m_item;
};
