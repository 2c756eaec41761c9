#pragma once

#include <QCborMap>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QMimeData;
class VHRowItem;
using VHRowItemPtr = std::shared_ptr<VHRowItem>;
using VHRowItemList = QList<VHRowItemPtr>;

// One field of an item as the detail pane shows and edits it. Only type, key,
// label, objectValue, userdefined and savable travel in the archive (and so on
// the clipboard); the other properties are rebuilt by whoever makes the row.
class VHRowItem final
{
public:
    VHRowItem() = default;
    static VHRowItemPtr create() { return std::make_shared<VHRowItem>(); }
    static VHRowItemPtr itemWithType(qint64 type, const QString &key, const QString &label,
                                     const QJsonValue &objectValue, bool savable = false);

    qint64 type() const { return m_type; }
    void setType(qint64 type) { m_type = type; }
    QString key() const { return m_key; }
    void setKey(const QString &key) { m_key = key; }
    QString label() const { return m_label; }
    void setLabel(const QString &label) { m_label = label; }
    // The value as stored in the item under key(); Undefined when it has none.
    QJsonValue objectValue() const { return m_objectValue; }
    void setObjectValue(const QJsonValue &value) { m_objectValue = value; }
    QStringList options() const { return m_options; }
    void setOptions(const QStringList &options) { m_options = options; }
    bool isTitleRewriter() const { return m_titleRewriter; }
    void setTitleRewriter(bool on) { m_titleRewriter = on; }
    bool isSavable() const { return m_savable; }
    void setSavable(bool on) { m_savable = on; }
    bool isUserdefined() const { return m_userdefined; }
    void setUserdefined(bool on) { m_userdefined = on; }
    bool isFormField() const { return m_formField; }
    void setFormField(bool on) { m_formField = on; }
    QJsonObject fieldDescriptor() const { return m_fieldDescriptor; }
    void setFieldDescriptor(const QJsonObject &descriptor) { m_fieldDescriptor = descriptor; }
    bool isReveal() const { return m_reveal; }
    void setReveal(bool on) { m_reveal = on; }
    bool isEditMode() const { return m_editMode; }
    void setEditMode(bool on) { m_editMode = on; }

    // Keyed archive: "type", "key", "label", "objectValue", "userdefined", "savable".
    QCborMap toArchive() const;
    static VHRowItemPtr fromArchive(const QCborValue &archive); // null unless a map
    QByteArray archiveData() const;
    static VHRowItemPtr fromArchiveData(const QByteArray &bytes); // bounded; null on malformed bytes

    // Clipboard and drag and drop: one MIME type carrying the row's archive (or an
    // array of row archives for several rows).
    static QString pasteboardType(); // "com.varnhollow.VHRowItem"
    QMimeData *mimeData() const;     // caller owns
    static QMimeData *mimeData(const VHRowItemList &rows);
    static VHRowItemPtr fromMimeData(const QMimeData *mime); // the first row, or null
    static VHRowItemList listFromMimeData(const QMimeData *mime);

private:
    qint64 m_type = 0;
    QString m_key;
    QString m_label;
    QJsonValue m_objectValue = QJsonValue(QJsonValue::Undefined);
    QStringList m_options;
    bool m_titleRewriter = false;
    bool m_savable = false;
    bool m_userdefined = false;
    bool m_formField = false;
    QJsonObject m_fieldDescriptor;
    bool m_reveal = false;
    bool m_editMode = false;
};
