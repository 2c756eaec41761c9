/*
 * Turns a store item into the values a list row shows. capture() or captureProperties() first
 * copies what is needed out of the item into a Source; the constructor then works from the Source
 * alone, deriving the sort key, image, info line, address and password flag once. withTitle() must
 * therefore redo whatever was derived from the title, and record() goes the other way, to an item
 * with the basic properties.
 */
#include "VHItemRow.h"

#include "VHApplicationIcons.h"
#include "VHItem.h"
#include "VHItemData.h"
#include "VHItemDescriptor.h"
#include "VHTypes.h"

namespace {

// A field value as a line of text; values that are no scalar (a malformed list or
// object) count as none.
QString scalarText(const QJsonValue &value)
{
    // QJsonValue::toString() gives an empty text for anything but a string, so numbers and
    // booleans go through QVariant: 5 becomes "5", true becomes "true".
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
    case QJsonValue::Bool:
        return value.toVariant().toString();
    default:
        return {};
    }
}

// Must accept the same types scalarText() converts. An empty string counts as a scalar.
bool isScalar(const QJsonValue &value)
{
    return value.isString() || value.isDouble() || value.isBool();
}

} // namespace

VHItemRow::Source VHItemRow::capture(const VHItem &item)
{
    // Comes first because the type it reads decides whether the children are counted.
    Source source = captureProperties(item);
    // Folders need no count: their children are the list, not a line of text.
    if (!vhIsFolderType(source.type))
        source.childCount = item.childItems().size();
    return source;
}

VHItemRow::Source VHItemRow::captureProperties(const VHItem &item)
{
    Source source;
    source.uuid = item.uuid();
    source.title = item.title();
    // An item without a parent leaves parentUuid empty.
    if (const VHItemPtr parent = item.parentItem())
        source.parentUuid = parent->uuid();
    source.type = item.type();
    source.sortIndex = item.sortIndex();
    source.dateCreated = item.dateCreated();
    source.dateModified = item.dateModified();
    source.dateTrashed = item.dateTrashed();
    source.dateFavorited = item.dateFavorited();
    source.newItem = item.isNewItem();
    // Folders need no fields: their children are the list, not a line of text.
    if (!vhIsFolderType(source.type))
        source.fields = item.fields();
    return source;
}

// The title key is case-folded, so "Mail" and "mail" have the same one.
VHItemRow::VHItemRow(const Source &source)
    : m_uuid(source.uuid)
    , m_title(source.title)
    , m_parentUuid(source.parentUuid)
    , m_titleKey(source.title.toCaseFolded())
    , m_type(source.type)
    , m_sortIndex(source.sortIndex)
    , m_dateCreated(source.dateCreated)
    , m_dateModified(source.dateModified)
    , m_dateTrashed(source.dateTrashed)
    , m_dateFavorited(source.dateFavorited)
    , m_childCount(source.childCount)
    , m_newItem(source.newItem)
{
    // Folders stop here: they get an image, but no info line, address or password flag.
    if (isFolder()) {
        m_imageName = folderImageName(m_type);
        return;
    }
    // May be null for a type without a descriptor, so each use below checks it.
    const VHItemDescriptor *descriptor = VHItemDescriptor::itemDescriptorForType(m_type);
    if (descriptor)
        m_imageName = descriptor->imageName();
    const QJsonValue password = source.fields.value(VHItemData::Password);
    // A password that is not a string counts as none. The text is not trimmed, so a single space
    // counts as one.
    m_hasPassword = password.isString() && !password.toString().isEmpty();
    if (m_type == VHItemTypeWebLogin)
        m_url = source.fields.value(VHItemData::Url).toString().trimmed();
    else if (m_type == VHItemTypeSoftwareLicense)
        m_applicationIcon = VHApplicationIcons::installed().iconForApplication(m_title);
    // These two types show their number of children, so their Source has to come from capture();
    // captureProperties() does not count.
    if (m_type == VHItemTypeImages || m_type == VHItemTypeFolder) {
        if (m_childCount == 0)
            m_info = tr("No items");
        else
            m_info = tr("%n item(s)", nullptr, int(m_childCount));
        if (m_type == VHItemTypeFolder)
            m_imageName = QStringLiteral("folder-icon");
        return;
    }
    // The info line is the first of these that is there: the descriptor's value, the note, the
    // type's label. An empty string from the descriptor still counts, so the line is then empty
    // and the note is not tried.
    const QJsonValue info = descriptor ? descriptor->infoValue(source.fields) : QJsonValue();
    if (isScalar(info))
        m_info = scalarText(info);
    else if (const QJsonValue note = source.fields.value(QStringLiteral("note")); isScalar(note))
        m_info = scalarText(note);
    else if (descriptor)
        m_info = descriptor->label();
    // A list row has one line of info: the first line of a multi-line value.
    if (const qsizetype newline = m_info.indexOf(QLatin1Char('\n')); newline >= 0)
        m_info.truncate(newline);
}

// The item made here has no parent, fields or children set, since the row keeps only the parent's
// uuid and values derived from the others.
VHItemPtr VHItemRow::record() const
{
    VHItemPtr item = VHItem::create();
    item->setUuid(m_uuid);
    item->setTitle(m_title);
    item->setType(m_type);
    item->setSortIndex(m_sortIndex);
    item->setDateCreated(m_dateCreated);
    item->setDateModified(m_dateModified);
    item->setDateTrashed(m_dateTrashed);
    item->setDateFavorited(m_dateFavorited);
    item->setNewItem(m_newItem);
    return item;
}

VHItemRow VHItemRow::withTitle(const QString &title) const
{
    VHItemRow row = *this;
    row.m_title = title;
    // Without this the changed row would keep the key of its old title. The info line, address and
    // image name do not depend on the title and stay.
    row.m_titleKey = title.toCaseFolded();
    // A licence's icon is that of the application its title names.
    if (m_type == VHItemTypeSoftwareLicense)
        row.m_applicationIcon = VHApplicationIcons::installed().iconForApplication(title);
    return row;
}

bool VHItemRow::isFolder() const
{
    return vhIsFolderType(m_type);
}

QString VHItemRow::folderTitle() const
{
    // These two go by the translated name whatever title is stored; other folders show their own.
    switch (m_type) {
    case VHFolderTypeTrash:
        return tr("Trash");
    case VHFolderTypeFavorites:
        return tr("Favorites");
    default:
        return m_title;
    }
}

QString VHItemRow::folderImageName(qint64 folderType)
{
    switch (folderType) {
    case VHFolderTypeWebLogins:
        return QStringLiteral("weblogins");
    case VHFolderTypeAccounts:
        return QStringLiteral("accounts");
    case VHFolderTypeWallet:
        return QStringLiteral("wallet");
    case VHFolderTypeNotes:
        return QStringLiteral("notes");
    case VHFolderTypePictures:
        return QStringLiteral("pictures");
    case VHFolderTypeDocuments:
        return QStringLiteral("documents");
    case VHFolderTypeOther:
        return QStringLiteral("other");
    case VHFolderTypeTrash:
        return QStringLiteral("trash");
    case VHFolderTypeFavorites:
        return QStringLiteral("favorites");
    case VHFolderTypeSearchResults:
        return QStringLiteral("search");
    // A type not listed has no image name. VHItemTypeFolder gets its image in the constructor
    // instead.
    default:
        return {};
    }
}
