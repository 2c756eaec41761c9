#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractItemView;
class VHRowListModel;

// Keeps the user's place in a list view while its rows change under it: the row
// at the top of the view stays at the top, so rows that the other program adds
// or removes above it do not push what the user reads away.
class VHScrollAnchor final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHScrollAnchor)

public:
    VHScrollAnchor(QAbstractItemView &view, VHRowListModel &model, QObject *parent = nullptr);

    // Before a refill: notes the row at the top of the view.
    void remember();
    // After it: puts that row back at the top, once the view has laid out its rows.
    void restore();

private:
    QPointer<QAbstractItemView> m_view;
    VHRowListModel &m_model;
    QString m_topUuid;
    int m_topRow = -1;
};
