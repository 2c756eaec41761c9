/*
 * Turns a zip archive into folders, items and attachment references, and writes single attachments
 * out on request. open() has to succeed first, since read() and extractBody() work on the handle
 * it stores. read() goes over the archive's directory, where classify() maps each name to a place
 * in the tree and further tests drop what does not fit; it then parses the accepted item files and
 * last links the bodies to their items. Bodies are not unpacked there: each keeps its entry index,
 * which extractBody() uses while this reader is alive.
 */
#include "VHKelvaArchiveReader.h"

#include "VHAttachmentStream.h"
#include "VHDatabaseImporter.h"
#include "VHExchangeTree.h"
#include "VHUtils.h"
#include "VHWarningBudget.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <zip.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(vhExchangeLog, "kelva.exchange")

constexpr int maxRecordedRefusals = 20;

QString tr(const char *text)
{
    return QCoreApplication::translate("VHKelvaArchiveReader", text);
}

VHError unreadable(const QString &text)
{
    return VHExchangeError::make(VHExchangeError::Unreadable, text);
}

// What one entry name stands for.
struct Place
{
    // Starts as Refused, so a way through classify() that sets no kind lets nothing in.
    enum Kind { Refused, Ignored, FolderFile, FolderDirectory, ItemFile, ItemDirectory, Body } kind = Refused;
    QString folder;
    QString item;
    QString name; // a body's file name
    QString reason;
};

// "{uuid}.item" gives the uuid; anything else nothing.
QString uuidOfItemFile(const QString &component)
{
    if (!component.endsWith(QStringLiteral(".item")))
        return {};
    const QString uuid = component.chopped(5);
    return VHUtils::isCanonicalUUID(uuid) ? uuid : QString();
}

// Decides from the name alone, in an order that matters: the path tests come before the dot-file
// test, so "../.x" is refused and not merely ignored. After them the number of parts gives the
// level and a trailing slash tells a directory from a file; "F/I/" is cut to "F/I", has two parts
// and becomes an ItemDirectory.
Place classify(const QString &entryName)
{
    Place place;
    const auto refuse = [&place](const char *reason) {
        place.kind = Place::Refused;
        place.reason = tr(reason);
        return place;
    };
    if (entryName.isEmpty() || entryName.startsWith(u'/'))
        return refuse("absolute or empty path");
    if (entryName.contains(u'\\') || entryName.contains(QChar(0)))
        return refuse("backslash or NUL in the path");
    const bool directory = entryName.endsWith(u'/');
    const QStringList parts = (directory ? entryName.chopped(1) : entryName).split(u'/');
    // An empty part comes from a doubled slash, as in "F//x", and is refused like the dot names.
    for (const QString &part : parts) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return refuse("path leaves its folder");
    }
    if (parts.size() > 3)
        return refuse("deeper than the exchange tree");
    // A dot-file is nobody's content (".DS_Store" and the like).
    if (!directory && parts.last().startsWith(u'.')) {
        place.kind = Place::Ignored;
        return place;
    }
    // The first part has to be a uuid, except for a file at the top level: there it is
    // "{uuid}.item", which the first case below takes apart.
    if (!VHUtils::isCanonicalUUID(parts.at(0)) && !(parts.size() == 1 && !directory))
        return refuse("folder name is not a canonical uuid");
    switch (parts.size()) {
    case 1:
        if (directory) {
            place.kind = Place::FolderDirectory;
            place.folder = parts.at(0);
            return place;
        }
        place.folder = uuidOfItemFile(parts.at(0));
        if (place.folder.isEmpty())
            return refuse("not a folder file");
        place.kind = Place::FolderFile;
        return place;
    case 2:
        place.folder = parts.at(0);
        if (directory) {
            if (!VHUtils::isCanonicalUUID(parts.at(1)))
                return refuse("item folder name is not a canonical uuid");
            place.kind = Place::ItemDirectory;
            place.item = parts.at(1);
            return place;
        }
        place.item = uuidOfItemFile(parts.at(1));
        if (place.item.isEmpty())
            return refuse("not an item file");
        place.kind = Place::ItemFile;
        return place;
    // Three parts: split() gives at least one, and more than three were refused above.
    default:
        if (!VHUtils::isCanonicalUUID(parts.at(1)))
            return refuse("item folder name is not a canonical uuid");
        if (directory)
            return refuse("a folder is not an attachment");
        // The name has to pass through safeFileName() unchanged; a name that would need repair is
        // refused, not repaired. Only then are the invisible characters taken out, so the stored
        // name can differ from the entry's.
        if (VHAttachmentStream::safeFileName(parts.at(2)) != parts.at(2))
            return refuse("unsafe attachment name");
        place.name = VHExchangeTree::importedFileName(parts.at(2));
        if (place.name.isEmpty())
            return refuse("unsafe attachment name");
        place.kind = Place::Body;
        place.folder = parts.at(0);
        place.item = parts.at(1);
        return place;
    }
}

// Whether the file starts as an export of ours does: a zip entry header whose
// name is a place of the exchange tree. An archive cut short loses its central
// directory at the end, so zip cannot open it, but its first entry is intact.
bool beginsAsExport(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The fixed part of a zip local file header is 30 bytes, with the name length at offset 26 and
    // the name right behind it.
    constexpr qsizetype headerSize = 30;
    const QByteArray header = file.read(headerSize);
    if (header.size() < headerSize || !header.startsWith("PK\x03\x04"))
        return false;
    // Little-endian: the bytes 0x2A 0x01 give 42 + 256 = 298. The cast to quint8 keeps a byte
    // above 0x7F from turning negative.
    const auto le16
        = [&header](int at) { return int(quint8(header[at])) | int(quint8(header[at + 1])) << 8; };
    const int nameLength = le16(26);
    const QByteArray name = file.read(nameLength);
    if (nameLength == 0 || name.size() != nameLength)
        return false;
    const Place::Kind kind = classify(QString::fromUtf8(name)).kind;
    return kind != Place::Refused && kind != Place::Ignored;
}

} // namespace

VHKelvaArchiveReader::VHKelvaArchiveReader() = default;

VHKelvaArchiveReader::VHKelvaArchiveReader(const Limits &limits) : m_limits(limits) {}

VHKelvaArchiveReader::~VHKelvaArchiveReader()
{
    // The archive was opened read-only, so discarding it releases the handle and leaves the file
    // as it is. After a failed open() the handle is null.
    if (m_archive)
        zip_discard(m_archive);
}

bool VHKelvaArchiveReader::open(const QString &path, VHError *error)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        vhSetError(error, unreadable(tr("The file is not a Kelva export.")));
        return false;
    }
    // Kept for read(), which compares the declared sizes of all accepted entries with it.
    m_archiveSize = quint64(info.size());
    int code = 0;
    m_archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!m_archive) {
        // Tells a damaged export from a foreign file, so that the user learns which of the two it
        // is.
        if (beginsAsExport(path)) {
            vhSetError(error, unreadable(tr("This Kelva export is incomplete or damaged.")));
            return false;
        }
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, code);
        vhSetError(error, unreadable(tr("The file is not a Kelva export (%1).")
                                         .arg(QString::fromUtf8(zip_error_strerror(&zipError)))));
        // The message belongs to zipError, so this comes after the text has been copied.
        zip_error_fini(&zipError);
        return false;
    }
    return true;
}

std::optional<QByteArray> VHKelvaArchiveReader::readEntry(quint64 index, quint64 size, QString *reason)
{
    zip_file_t *file = zip_fopen_index(m_archive, index, 0);
    if (!file) {
        *reason = tr("cannot be read");
        return std::nullopt;
    }
    // One byte more than declared: an entry that runs over lands in the spare byte and is noticed,
    // while the buffer never grows. With a declared size of 100, a total of 101 ends the read.
    QByteArray bytes(qsizetype(size) + 1, Qt::Uninitialized);
    zip_int64_t total = 0;
    // Reads on to the reported end even when all declared bytes are there, because libzip compares
    // the checksum only at the end of the data.
    for (;;) {
        const zip_int64_t n = zip_fread(file, bytes.data() + total, zip_uint64_t(bytes.size() - total));
        if (n < 0) {
            *reason = tr("damaged");
            zip_fclose(file);
            return std::nullopt;
        }
        if (n == 0)
            break;
        total += n;
        if (quint64(total) > size) {
            *reason = tr("larger than it says");
            zip_fclose(file);
            return std::nullopt;
        }
    }
    zip_fclose(file);
    if (quint64(total) != size) {
        *reason = tr("damaged");
        return std::nullopt;
    }
    bytes.truncate(total);
    return bytes;
}

std::optional<VHKelvaArchiveReader::Contents> VHKelvaArchiveReader::read(VHError *error)
{
    Contents contents;
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    // Tested before the loop, so that the set of names and the list of accepted entries stay
    // bounded.
    if (count < 0 || quint64(count) > m_limits.maxEntries) {
        vhSetError(error, unreadable(tr("The archive has too many entries.")));
        return std::nullopt;
    }
    VHWarningBudget warnings(vhExchangeLog);
    // Refusals are counted without limit, but only the first 20 keep their text. The recorded text
    // holds the raw name; the log line gets the escaped one.
    const auto refuse = [&contents, &warnings](const QString &name, const QString &reason) {
        ++contents.refused;
        if (contents.refusals.size() < maxRecordedRefusals)
            contents.refusals.append(name + QStringLiteral(": ") + reason);
        warnings.warn(QStringLiteral("refused: ") + reason,
                      QStringLiteral("import: refused entry %1 - %2").arg(VHExchangeTree::printableName(name), reason));
    };

    struct Accepted
    {
        quint64 index;
        quint64 size;
        Place place;
        QString name;
    };
    QList<Accepted> accepted;
    QSet<QString> names;
    quint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(m_archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &stat) != 0 || !stat.name) {
            refuse(QStringLiteral("#%1").arg(i), tr("cannot be read"));
            continue;
        }
        const QString name = QString::fromUtf8(stat.name);
        Place place = classify(name);
        if (place.kind == Place::Refused) {
            refuse(name, place.reason);
            continue;
        }
        if (names.contains(name)) {
            refuse(name, tr("appears twice"));
            continue;
        }
        // Entered before the remaining tests, so a name stays taken even when its first entry is
        // refused further down.
        names.insert(name);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(m_archive, zip_uint64_t(i), 0, &system, &attributes) == 0
            && system == ZIP_OPSYS_UNIX) {
            // Unix tools keep the file mode in the upper 16 bits. For a symlink 0xA1FF0000 becomes
            // 0xA1FF, and the mask leaves 0xA000, which is neither a regular file nor a directory.
            // A type of 0 means none was recorded and passes.
            const mode_t type = mode_t(attributes >> 16) & S_IFMT;
            if (type != 0 && type != S_IFREG && type != S_IFDIR) {
                refuse(name, tr("a link or special file"));
                continue;
            }
            // Without the slash, classify() has taken this name for a file, so the recorded type
            // contradicts the place.
            if (type == S_IFDIR && !name.endsWith(u'/')) {
                refuse(name, tr("a folder is not an attachment"));
                continue;
            }
        }
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
            refuse(name, tr("encrypted"));
            continue;
        }
        // Comes after the link and encryption tests, so a dot-file that is a link counts as
        // refused, not as ignored.
        if (place.kind == Place::Ignored) {
            ++contents.ignored;
            continue;
        }
        // Directories add nothing to the result: a folder appears through its own file or through
        // its items. They count neither as refused nor as ignored.
        if (place.kind == Place::FolderDirectory || place.kind == Place::ItemDirectory)
            continue;
        // Both sizes are needed for the tests below, and the plain one is the bound that
        // readEntry() and extractBody() enforce later.
        if (!(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_COMP_SIZE)) {
            refuse(name, tr("no size"));
            continue;
        }
        const quint64 limit = place.kind == Place::Body ? m_limits.maxBody : m_limits.maxItemFile;
        if (stat.size > limit) {
            refuse(name, tr("too large"));
            continue;
        }
        // With the default limits, 2 MB packed into 8 KB is 256 to 1 and refused, while 16 KB
        // gives 128 to 1 and passes. Up to 1 MB any ratio passes, since small repetitive files
        // pack very well. A packed size of 0 counts as 1.
        if (stat.size > m_limits.ratioFloor
            && double(stat.size) > m_limits.maxEntryRatio * double(qMax<quint64>(stat.comp_size, 1))) {
            refuse(name, tr("compressed beyond any real data"));
            continue;
        }
        // Cannot overflow under the default limits: 2000000 entries of 8 GB come to about 1.7e16,
        // far below the range of quint64.
        total += stat.size;
        accepted.append({quint64(i), stat.size, place, name});
    }
    // Entries that share their compressed bytes pass every test above one by
    // one; together they expand without bound.
    if (total > m_limits.archiveFloor && double(total) > m_limits.maxArchiveRatio * double(m_archiveSize)) {
        vhSetError(error, unreadable(tr("The archive expands to far more than its own size and was refused.")));
        return std::nullopt;
    }

    QHash<QString, qsizetype> folderIndex;
    QHash<QString, QPair<qsizetype, qsizetype>> itemIndex; // "F/I" -> (folder, item)
    // Gives the position of a folder and adds it on first use, so items may come before their
    // folder's file; until that file is read, the folder pointer is null. Positions are kept
    // instead of pointers because appending can move the list's elements.
    const auto folderFor = [&](const QString &uuid) {
        auto found = folderIndex.constFind(uuid);
        if (found != folderIndex.constEnd())
            return *found;
        contents.folders.append(Folder{uuid, nullptr, {}});
        folderIndex.insert(uuid, contents.folders.size() - 1);
        return contents.folders.size() - 1;
    };
    // Held back until all item files are read, since an archive may list a body before its item.
    QList<Accepted> bodies;
    for (const Accepted &entry : std::as_const(accepted)) {
        if (entry.place.kind == Place::Body) {
            bodies.append(entry);
            continue;
        }
        QString reason;
        const std::optional<QByteArray> bytes = readEntry(entry.index, entry.size, &reason);
        if (!bytes) {
            refuse(entry.name, reason);
            continue;
        }
        VHError parseError;
        const VHItemPtr item = VHItem::fromJSON(*bytes, &parseError);
        if (!item) {
            refuse(entry.name, tr("not an item"));
            continue;
        }
        if (entry.place.kind == Place::FolderFile) {
            // The name and the content have to agree, because the lookups here go by the name
            // while the parsed item carries its own uuid.
            if (item->uuid() != entry.place.folder) {
                refuse(entry.name, tr("its uuid is not its name"));
                continue;
            }
            if (!VHExchangeTree::isExportedFolderType(item->type())) {
                refuse(entry.name, tr("not a folder type"));
                continue;
            }
            // Children inside the JSON are dropped: what a folder holds is decided by the entries,
            // each of which has been checked.
            item->childItems().clear();
            contents.folders[folderFor(entry.place.folder)].folder = item;
        } else {
            if (item->uuid() != entry.place.item) {
                refuse(entry.name, tr("its uuid is not its name"));
                continue;
            }
            // Types below 1000 are not item types; a folder's JSON placed among the items stops
            // here.
            if (item->type() < 1000) {
                refuse(entry.name, tr("not an item type"));
                continue;
            }
            item->childItems().clear();
            const qsizetype f = folderFor(entry.place.folder);
            contents.folders[f].items.append(Item{item, {}});
            itemIndex.insert(entry.place.folder + u'/' + entry.place.item, {f, contents.folders[f].items.size() - 1});
        }
    }
    for (const Accepted &entry : std::as_const(bodies)) {
        const auto found = itemIndex.constFind(entry.place.folder + u'/' + entry.place.item);
        // Also reached when the item's own file was refused above, so its attachments go with it.
        if (found == itemIndex.constEnd()) {
            ++contents.ignored; // a body without its item
            continue;
        }
        contents.folders[found->first].items[found->second].bodies.append(
            Body{entry.index, entry.place.name, entry.size});
    }
    return contents;
}

// Writes to disk as it unpacks, one chunk at a time, so a body of several gigabytes needs only one
// buffer. The entry is opened before the destination, and an entry that cannot be opened therefore
// leaves no file.
bool VHKelvaArchiveReader::extractBody(const Body &body, const QString &destination, VHError *error)
{
    const auto fail = [&](int err, const char *text) {
        vhSetError(error, VHError::posix(err, tr(text)));
        return false;
    };
    zip_file_t *file = zip_fopen_index(m_archive, body.index, 0);
    if (!file)
        return fail(EIO, "An attachment of the archive cannot be read");
    const QByteArray path = QFile::encodeName(destination);
    // O_EXCL makes the call fail when anything has this name already, a symlink included. From
    // here on the file is known to be this call's own, which is what allows the unlink below.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int err = errno;
        zip_fclose(file);
        return fail(err, "Cannot write an attachment");
    }
    QByteArray buffer(VHAttachmentStream::chunkSize, Qt::Uninitialized);
    quint64 total = 0;
    bool ok = true;
    int err = EIO;
    const char *text = "An attachment of the archive is damaged";
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        total += quint64(n);
        // Tested before the chunk is written, so no more than the declared size reaches the disk.
        if (total > body.size) {
            ok = false;
            text = "An attachment of the archive is larger than it says";
            break;
        }
        const char *data = buffer.constData();
        qint64 left = n;
        // write() may take only part of a chunk or be interrupted by a signal; the loop goes on
        // from where it stopped. A result of 0 is treated as EIO, since it would otherwise repeat
        // forever.
        while (ok && left > 0) {
            const ssize_t w = ::write(fd, data, size_t(left));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                ok = false;
                err = w < 0 ? errno : EIO;
                text = "Cannot write an attachment";
                break;
            }
            data += w;
            left -= w;
        }
        if (!ok)
            break;
    }
    zip_fclose(file);
    // A body that ends early is damaged too; err and text still hold the values for that from
    // above.
    if (ok && total != body.size)
        ok = false;
    // Some file systems report a failed write only on close. An earlier error is kept, being the
    // first cause.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
        text = "Cannot write an attachment";
    }
    if (!ok) {
        ::unlink(path.constData());
        return fail(err, text);
    }
    return true;
}
