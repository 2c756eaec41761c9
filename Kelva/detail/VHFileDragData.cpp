/*
 * Offers dragged attachments as a list of file addresses and puts off decrypting them until that
 * list is fetched. Asking for the formats costs nothing; the first retrieval writes the files, and
 * later ones get the remembered addresses.
 */
#include "VHFileDragData.h"

#include "VHAttachmentStore.h"
#include "VHDatabase.h"
#include "VHPrivateFolder.h"

namespace {

const QString uriList = QStringLiteral("text/uri-list");

} // namespace

VHFileDragData::VHFileDragData(VHDatabase &store, const QStringList &uuids, const QString &scratch)
    : m_store(store)
    , m_uuids(uuids)
    , m_scratch(scratch)
{
}

QStringList VHFileDragData::formats() const
{
    return {uriList};
}

bool VHFileDragData::hasFormat(const QString &mimeType) const
{
    return mimeType == uriList;
}

QList<QUrl> VHFileDragData::decrypt() const
{
    if (m_done)
        return m_urls;
    // Set before the work, so a failed attempt counts too: later calls return the empty list
    // instead of trying again.
    m_done = true;
    if (m_scratch.isEmpty() || !VHPrivateFolder::ensure(m_scratch))
        return {};
    VHItemList records;
    {
        // The lock covers the lookups only and is released before decryption starts. Uuids without
        // a record, or whose record has no parent item, are dropped.
        std::lock_guard locked(m_store);
        for (const QString &uuid : m_uuids) {
            if (const VHItemPtr record = m_store.recordWithUID(uuid); record && record->parentItem())
                records.append(record);
        }
    }
    QStringList written;
    (void)VHAttachmentStore(m_store).decryptDataItems(records, m_scratch, nullptr, &written);
    for (const QString &path : std::as_const(written))
        m_urls.append(QUrl::fromLocalFile(path));
    return m_urls;
}

QVariant VHFileDragData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType != uriList)
        return {};
    const QList<QUrl> urls = decrypt();
    // As text, each address is percent-encoded and ends in CRLF, so "a b.txt" arrives as
    // "a%20b.txt".
    if (type.id() == QMetaType::QByteArray || type.id() == QMetaType::QString) {
        QByteArray text;
        for (const QUrl &url : urls)
            text += url.toEncoded() + "\r\n";
        return type.id() == QMetaType::QString ? QVariant(QString::fromUtf8(text)) : QVariant(text);
    }
    QVariantList list;
    for (const QUrl &url : urls)
        list.append(url);
    return list;
}
