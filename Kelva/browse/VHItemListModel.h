#pragma once

#include "VHRowListModel.h"

#include <QHash>
#include <QIcon>
#include <QSet>

#include <functional>

class QImage;

// The item list's rows, in list order: an item's title, info line and image.
//
// A web login shows its site's icon once one is known. Drawing a row never waits
// for it: the first time a web login's image is asked for, the model asks for its
// icon (siteIconWanted()) and shows the type's image meanwhile; the answer comes
// back through setSiteIcon() keyed by uuid, so it lands on the item's row wherever
// refills have moved it since. A changed address asks again.
//
// Rows can be dragged out unless the list is the Trash's; a drag carries only
// the items' uuids and types.
class VHItemListModel final : public VHRowListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHItemListModel)

public:
    explicit VHItemListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    // Nothing is dropped on the list.
    Qt::DropActions supportedDropActions() const override { return Qt::IgnoreAction; }
    bool canDropMimeData(const QMimeData *, Qt::DropAction, int, int, const QModelIndex &) const override
    {
        return false;
    }

    // Whether rows can be dragged (not while the Trash is listed).
    void setDragEnabled(bool enabled) { m_dragEnabled = enabled; }
    // Whether titles can be edited in the rows (not in the Trash or a search),
    // and, among those, which rows' titles can be edited now.
    void setTitlesEditable(bool editable) { m_titlesEditable = editable; }
    void setTitleEditable(std::function<bool(const VHItemRow &row)> editable) { m_titleEditable = std::move(editable); }

    // The icon fetched for `uuid` from `address`; a null image means the site has
    // none. Updates the item's row when it is listed.
    void setSiteIcon(const QString &uuid, const QString &address, const QImage &image);
    // Whether an icon for `uuid` was asked for and has not come back yet.
    bool isSiteIconPending(const QString &uuid) const { return m_iconsWanted.contains(uuid); }

Q_SIGNALS:
    // The icon of the web login `uuid` at `address` is wanted (queued, once per
    // uuid until setSiteIcon() answers).
    void siteIconWanted(const QString &uuid, const QString &address);

private:
    QIcon siteIcon(const VHItemRow &row) const;
    QIcon applicationIcon(const VHItemRow &row) const;

    struct SiteIcon
    {
        QString address; // the address it was fetched for
        QIcon icon;      // null: the site has none
    };
    QHash<QString, SiteIcon> m_siteIcons; // by uuid
    mutable QSet<QString> m_iconsWanted;  // uuids asked for, answer pending
    mutable QHash<QString, QIcon> m_applicationIcons;
    bool m_dragEnabled = true;
    bool m_titlesEditable = false;
    std::function<bool(const VHItemRow &row)> m_titleEditable;
};
