#pragma once

#include "VHError.h"
#include "VHItem.h"
#include "VHRecordWriter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class VHDatabase;
class VHPresenterProxy;
class VHStreamDelegate;

// The attachment bodies of a store: adding files as attachments, decrypting
// them out, and loading a whole body (previews). Bodies lie beside their
// records as default/{folder}/{item}/{attachment}.data.
//
// Attachments are child records (type 0) of a photo album or a folder of files
// that is already saved; each names its file with "fileName" (reduced to its
// base name before any use) and, when being added, the folder it comes from
// with "fileOrigin".
class VHAttachmentStore final
{
public:
    explicit VHAttachmentStore(VHDatabase &database) : m_database(database) {}

    // Encrypts each attachment's file into the package and saves its record.
    // The body is encrypted and written without the store's lock, and without
    // holding the package from the other program; the lock is taken only to look
    // up where it goes and to enter its record. So the caller must not hold the
    // lock either: an item that vanishes meanwhile fails its attachments with
    // VHDatabase::ItemGone. A body that fails or is stopped leaves nothing behind
    // and its record is not saved; an error goes on with the next attachment, a
    // stop ends the batch. Answers whether every attachment was saved (the
    // delegate hears of each failure).
    [[nodiscard]] bool saveDataItems(const VHItemList &attachments, VHStreamDelegate *delegate,
                                     VHError *error = nullptr);

    // Decrypts each attachment's body into `folder` under its file name (a free
    // numbered name when taken). `written` gets the files made. Answers whether
    // every attachment was written.
    [[nodiscard]] bool decryptDataItems(const VHItemList &attachments, const QString &folder,
                                        VHStreamDelegate *delegate, QStringList *written = nullptr,
                                        VHError *error = nullptr);

    // The whole decrypted body, or nothing (logged). Loads of one attachment
    // object run one at a time.
    std::optional<QByteArray> loadDataForItem(const VHItemPtr &attachment, VHError *error = nullptr);

    // The body file of an attachment in `package`.
    static std::optional<QString> bodyPath(const QString &package, const VHItem &attachment, VHError *error);

private:
    // One attachment of a batch; answers whether the batch goes on.
    bool saveOne(const VHItemPtr &attachment, const QByteArray &key, VHStreamDelegate *delegate, bool *saved,
                 VHError *error);
    // Puts the body written at `staged` in its place and writes and enters its
    // record; `group` keeps the folders to sync.
    bool enterRecord(const VHItemPtr &attachment, const std::shared_ptr<VHPresenterProxy> &proxy,
                     const QByteArray &key, const QString &staged, VHRecordWriter::Group *group, VHError *error);

    VHDatabase &m_database;
};
