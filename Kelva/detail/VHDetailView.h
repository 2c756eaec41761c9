#pragma once

#include "VHViewController.h"

#include <QMutex>

class QLabel;

// The detail container: shows the item the list selected.
class VHDetailView final : public VHViewController
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHDetailView)

public:
    explicit VHDetailView(QObject *parent = nullptr);

    VHItemPtr item() const { return representedItem(); }
    // Turns edit mode on when the item shown is the one marked editable, then redraws.
    void update() override;
    // The item to open in edit mode at the next update(); any thread.
    void setEditableUUID(const QString &uuid);
    QString editableUUID() const;
    void edit();
    void save();

private:
    QLabel *m_title = nullptr;
    mutable QMutex m_editableLock;
    QString m_editableUUID;
};
