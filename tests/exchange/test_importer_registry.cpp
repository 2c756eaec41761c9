// The importer registry, the standard folders, and the two mapping importers
// run through a real store.
#include "ExchangeTestSupport.h"
#include "TestEnvironment.h"
#include "VH1PasswordImporter.h"
#include "VHKelvaImporter.h"
#include "VHLastPassImporter.h"
#include "VHTypes.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Exposes the folder operations on their own.
class FolderProbe final : public VHDatabaseImporter
{
public:
    QString name() const override { return QStringLiteral("Probe"); }
    QString infoText() const override { return {}; }
    QString extensions() const override { return QStringLiteral("probe"); }
    // Reports an empty outcome and leaves the store alone. It is here because the class must be
    // concrete before the inherited folder operations can be called on it.
    std::optional<VHImportOutcome> importFile(VHDatabase &, const QString &, VHError *, VHImportOutcome *) override
    {
        return VHImportOutcome();
    }
};

// Walks the folders under the store's lock and returns shared pointers that stay valid after it is
// released. The store's order is kept, which the check for the first of several folders relies on.
VHItemList foldersOfType(ExchangeStore &store, qint64 type)
{
    std::lock_guard locked(store.db());
    VHItemList found;
    for (const VHItemPtr &folder : store.db().folderItems()) {
        if (folder->type() == type)
            found.append(folder);
    }
    return found;
}

} // namespace

TEST(ImporterRegistry, StandardImportersComeInMenuOrderAndTwiceIsTwice)
{
    VHDatabaseImporter::registerStandardImporters();
    VHDatabaseImporter::registerStandardImporters(); // once per process
    QStringList names;
    for (const auto &importer : VHDatabaseImporter::importers())
        names << importer->name();
    EXPECT_EQ(names, (QStringList{QStringLiteral("1Password"), QStringLiteral("LastPass"), QStringLiteral("Kelva")}));
    EXPECT_EQ(VHDatabaseImporter::importerNamed(QStringLiteral("Kelva"))->extensions(), QStringLiteral("klvexp"));
    EXPECT_TRUE(VHDatabaseImporter::importerNamed(QStringLiteral("Kelva"))->infoText().isEmpty());

    const auto probe = std::make_shared<FolderProbe>();
    VHDatabaseImporter::registerImporter(probe);
    VHDatabaseImporter::registerImporter(probe);
    // Three standard importers and the probe twice. Unlike the standard set, registerImporter does
    // not look for duplicates. The registry is shared by the whole process, so this count holds
    // only if nothing else has been registered before.
    EXPECT_EQ(VHDatabaseImporter::importers().size(), 5);
    EXPECT_EQ(VHDatabaseImporter::importers().at(3), VHDatabaseImporter::importers().at(4));
}

TEST(ImporterRegistry, GetFolderFindsOrMakesTheStandardFolderOnce)
{
    ExchangeStore store(QStringLiteral("folders"));
    FolderProbe probe;
    // The new database has its standard folders; remove Notes to see one made.
    const VHItemPtr notes = store.folder(VHFolderTypeNotes);
    ASSERT_TRUE(notes);
    ASSERT_TRUE(store.db().deleteItem(notes));
    ASSERT_TRUE(foldersOfType(store, VHFolderTypeNotes).isEmpty());

    const VHItemPtr made = probe.getFolder(store.db(), VHFolderTypeNotes);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->title(), QStringLiteral("Notes"));
    // The second call must return the very same object, which is also why foldersCreated stays at
    // 1 below.
    EXPECT_EQ(probe.getFolder(store.db(), VHFolderTypeNotes), made);
    EXPECT_EQ(foldersOfType(store, VHFolderTypeNotes).size(), 1);
    EXPECT_EQ(probe.foldersCreated(), 1);

    // Several of one type: the first in the store's order, whatever the titles.
    const VHItemPtr logins = store.folder(VHFolderTypeWebLogins);
    const VHItemPtr second = store.addFolder(QStringLiteral("AAA more logins"), VHFolderTypeWebLogins);
    // Makes the next lookup go to the store instead of an answer kept from before.
    probe.resetFolderCache();
    EXPECT_EQ(probe.getFolder(store.db(), VHFolderTypeWebLogins), foldersOfType(store, VHFolderTypeWebLogins).first());
    // The added folder's title would sort first, yet the original folder still wins, so titles
    // play no part in the choice.
    EXPECT_EQ(foldersOfType(store, VHFolderTypeWebLogins).first(), logins);

    // No standard folder for these; nothing is made.
    const qsizetype before = store.recordCount();
    for (const qint64 type : {qint64(7), qint64(VHFolderTypeTrash), qint64(VHFolderTypeFavorites), qint64(1001)})
        EXPECT_FALSE(probe.getFolder(store.db(), type)) << type;
    // The record count also catches a folder that was made and saved although the call returned
    // null.
    EXPECT_EQ(store.recordCount(), before);

    // These two lookups are called with the store's lock already held by the caller, while
    // getFolder above is called without it.
    std::lock_guard locked(store.db());
    // Titles are compared with regard to case: "notes" does not find "Notes".
    EXPECT_FALSE(VHDatabaseImporter::folderForTitle(store.db(), QStringLiteral("notes"), VHFolderTypeNotes));
    EXPECT_EQ(VHDatabaseImporter::folderForTitle(store.db(), QStringLiteral("Notes"), VHFolderTypeNotes), made);
    EXPECT_EQ(VHDatabaseImporter::folderForUUID(store.db(), second->uuid()), second);
}

TEST(ImporterRegistry, MappingImportersSaveEveryMappedItemIntoItsFolder)
{
    ExchangeStore store(QStringLiteral("mapping"));
    struct Case
    {
        std::shared_ptr<VHDatabaseImporter> importer;
        QString file;
    };
    const QList<Case> cases = {
        {std::make_shared<VHLastPassImporter>(), TestEnvironment::dataFile(QStringLiteral("exchange/lastpass.csv"))},
        {std::make_shared<VH1PasswordImporter>(), TestEnvironment::dataFile(QStringLiteral("exchange/sample.1pif"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.importer->name().toStdString());
        std::optional<VHImportResult> mapped;
        // mapFile is reached through the concrete importer type, so the pointer is cast first. The
        // else branch takes whatever is left to be the 1Password importer, so a third kind in the
        // table needs a branch of its own.
        if (auto *lastPass = dynamic_cast<VHLastPassImporter *>(c.importer.get()))
            mapped = lastPass->mapFile(c.file);
        else
            mapped = static_cast<VH1PasswordImporter *>(c.importer.get())->mapFile(c.file);
        ASSERT_TRUE(mapped);
        // Taken anew for each case, because both import into one store and the second finds the
        // items of the first.
        const qsizetype before = store.items().size();
        VHError error;
        const auto outcome = c.importer->importFile(store.db(), c.file, &error);
        ASSERT_TRUE(outcome) << error.toString().toStdString();
        EXPECT_EQ(outcome->imported, mapped->items.size());
        // The outcome has one number for what was left out, while the mapping counts skipped and
        // unknown records apart.
        EXPECT_EQ(outcome->skipped, mapped->skippedRecords + mapped->unknownRecords);
        const QHash<QString, VHItemPtr> items = store.items();
        EXPECT_EQ(items.size(), before + mapped->items.size());
        // Goes through the items of the whole store, so those of the earlier case are checked
        // again after the later import.
        for (const VHItemPtr &item : items) {
            const VHItemPtr folder = item->parentItem();
            ASSERT_TRUE(folder);
            EXPECT_TRUE(vhIsFolderType(folder->type()));
        }
    }
    // A file that cannot be read is an error, not an empty success.
    VHError error;
    EXPECT_FALSE(VHLastPassImporter().importFile(store.db(), store.folderPath + QStringLiteral("/none.csv"), &error));
    EXPECT_FALSE(error.description.isEmpty());
}

TEST(ImporterRegistry, NothingIsImportedWhileLocked)
{
    ExchangeStore store(QStringLiteral("locked"));
    store.db().setPassword(QString());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return store.db().state() != VHDatabaseStateLoaded; }));
    const qsizetype before = store.recordCount();
    // Both pointers are converted to the base type by hand, because the elements of a braced list
    // in a for loop must share one type.
    for (const auto &importer : {std::shared_ptr<VHDatabaseImporter>(std::make_shared<VHLastPassImporter>()),
                                 std::shared_ptr<VHDatabaseImporter>(std::make_shared<VHKelvaImporter>())}) {
        VHError error;
        // The Kelva importer is given a CSV file as well. It must still answer Locked, so the lock
        // is reported ahead of any complaint about the format.
        EXPECT_FALSE(importer->importFile(store.db(), TestEnvironment::dataFile(QStringLiteral("exchange/lastpass.csv")),
                                          &error));
        EXPECT_EQ(error.code, VHExchangeError::Locked);
    }
    EXPECT_EQ(store.recordCount(), before);
}
