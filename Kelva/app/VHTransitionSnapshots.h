#pragma once

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QThreadPool>

class QWidget;

// The memory a window's transitions draw their snapshots into, kept from one
// transition to the next. Fresh memory is slow to touch the first time (on a
// busy machine a full-window snapshot spent tens of milliseconds in page faults
// alone), so it is made and touched on a thread of its own as soon as the
// watched view has its size, before the user asks for a transition, and the
// snapshots are drawn into it on the GUI thread when one begins. GUI thread only.
class VHTransitionSnapshots final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHTransitionSnapshots)

public:
    // Keeps memory for two snapshots of `over`'s size, following its resizes.
    explicit VHTransitionSnapshots(QWidget *over);
    ~VHTransitionSnapshots() override;

    // What `widget` shows, as QWidget::grab() takes it, on the background
    // colour of its window (so the snapshot is opaque), drawn into kept memory
    // when some fits and nobody holds it any more; else into fresh memory,
    // which is kept in turn.
    QPixmap take(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void prepare();
    void adopt(QList<QImage> images);

    QWidget *m_over;
    QThreadPool m_pool;
    bool m_preparing = false;
    QList<QPixmap> m_kept;
};
