#pragma once

#include "VHCrypto.h"
#include "VHDatabase.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// A new database in a folder of its own, open and unlocked, with its own key
// manager so that several stores can live in one test.
struct ExchangeStore
{
    explicit ExchangeStore(const QString &name);
    ~ExchangeStore();

    VHDatabase &db() { return *database; }
    // The first folder of a type, in the store's order.
    VHItemPtr folder(qint64 type);
    VHItemPtr addFolder(const QString &title, qint64 type);
    VHItemPtr addItem(const VHItemPtr &folder, const QString &title, qint64 type);
    // Adds an attachment with these bytes to an album or folder of files.
    VHItemPtr addAttachment(const VHItemPtr &item, const QString &fileName, const QByteArray &bytes);
    QByteArray body(const VHItemPtr &attachment);
    // Every item of every folder, by uuid (attachments not included).
    QHash<QString, VHItemPtr> items();
    qsizetype recordCount();

    QString folderPath;
    std::unique_ptr<VHCrypto> crypto;
    std::unique_ptr<VHDatabase> database;
};

// A fresh folder under the test's private root.
QString freshExchangeFolder(const QString &name);

// One entry of a hand-made archive.
struct ZipEntry
{
    QString name;
    QByteArray bytes;
    unsigned mode = 0100600; // the Unix mode stored with the entry (S_IFLNK for a link)
    bool directory = false;
};
// Writes a zip archive of the entries with libzip.
bool writeZip(const QString &path, const QList<ZipEntry> &entries);

// The entry names of an archive as the system unzip lists them.
QStringList unzipList(const QString &archive);
// Extracts with the system unzip; true when it exits with 0.
bool unzipInto(const QString &archive, const QString &folder);
QByteArray readFile(const QString &path);

// Makes writes beyond `bytes` fail (EFBIG) in this process for one scope, as a
// full disk would, whatever the rights of the user running the tests.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(unsigned long bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit &) = delete;
    ScopedFileSizeLimit &operator=(const ScopedFileSizeLimit &) = delete;

private:
    unsigned long m_previous;
};
