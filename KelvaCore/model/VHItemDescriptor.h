#pragma once

#include "VHRowDescriptor.h"
#include "VHTypes.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <initializer_list>
#include <vector>

// The fixed catalogue of the item types a user can create and the ordered field
// rows of each. Everything that shows, edits, lists, creates or imports items
// reads it: the detail pane makes one row per catalogue row, the item list takes
// an item's icon and second line from it, the add-item choice offers the types of
// a folder, and importers store values under its row keys.
//
// The catalogue is built once per process, on the first call of any lookup
// (thread-safely), and never changes: descriptors live until the process ends,
// so the pointers handed out stay valid, and they may be read from any thread.
// Labels are translated when the catalogue is built, so install translators
// before the first lookup. Icons are kept as image names; the GUI resolves them.
class VHItemDescriptor final
{
    Q_DECLARE_TR_FUNCTIONS(VHItemDescriptor)

public:
    // All descriptors in catalogue order.
    static const QList<const VHItemDescriptor *> &itemDescriptors();
    // The descriptor of an item type, or nullptr for a code the catalogue lacks.
    static const VHItemDescriptor *itemDescriptorForType(qint64 type);
    // The descriptors of one folder type, in catalogue order. The Other folder
    // offers every type except those of the Notes and Pictures folders; a folder
    // type without types (Trash, Favorites, any unknown code) gives none.
    static QList<const VHItemDescriptor *> itemDescriptorsForFolderType(qint64 folderType);

    qint64 type() const { return m_type; }             // a VHItemType
    qint64 folderType() const { return m_folderType; } // a VHFolderType
    const QString &label() const { return m_label; }   // translated
    const QString &imageName() const { return m_imageName; }
    const QList<VHRowDescriptor> &rows() const { return m_rows; } // in display order

    // The row with this key, or nullptr.
    const VHRowDescriptor *rowForKey(const QString &key) const;
    // The value in an item's "fields" of the first row, in catalogue order, that
    // has the info flag and a value there (JSON null counts as none); undefined
    // when there is none. Lists show it as the item's second line.
    QJsonValue infoValue(const QJsonObject &fields) const;

    VHItemDescriptor(const VHItemDescriptor &) = default;
    VHItemDescriptor &operator=(const VHItemDescriptor &) = default;

private:
    struct Catalogue;
    static const Catalogue &catalogue();
    static std::vector<VHItemDescriptor> build();

    VHItemDescriptor(qint64 type, qint64 folderType, const char *label, const char *imageName);

    enum RowFlag { None = 0, Visible = 1, TitleRewriter = 2, Info = 4, LocalizedOptions = 8 };
    VHItemDescriptor &addRow(qint64 type, const char *key, const char *label, int flags = None,
                             std::initializer_list<const char *> options = {},
                             const char *shortLabel = nullptr);

    qint64 m_type = 0;
    qint64 m_folderType = 0;
    QString m_label;
    QString m_imageName;
    QList<VHRowDescriptor> m_rows;
};
