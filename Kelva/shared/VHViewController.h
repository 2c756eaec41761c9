#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// The base of the main window's panes: a controller that owns the pane's view
// and the hooks each pane overrides. What the panes share lives in the browse
// state (VHBrowseState), not here. Being no widget itself, its update() and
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

    // Redraws the pane from what it shows and the store; empty here.
    virtual void update();
    virtual void close();

private:
    QPointer<QWidget> m_view;
};
