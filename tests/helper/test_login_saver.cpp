// What the save and update panels write, against a real store.
#include "support/HelperAppSupport.h"
#include "support/HelperFakes.h"

#include "TestEnvironment.h"
#include "VHLoginSaver.h"
#include "VHTypes.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// The fixture creates a real database with one login in a fresh folder, unlocks it through
// HelperStore and lets VHLoginSaver write into it. Results are read back from that store, or from
// a second one that openStore opens on the same folder and that can show only what the folder
// holds. Opening follows a fixed order: refresh the cache, wait for the locked state, set the
// password, wait for the loaded state. The LoginUpdate test needs none of this, because
// applyUpdate works on two items in memory.
const QString password = QStringLiteral("correct horse");

class LoginSaverTest : public ::testing::Test
{
protected:
    // A fatal assertion here makes gtest skip the test body, so the tests may use uuids.first()
    // and db() without checking them again.
    void SetUp() override
    {
        folder = freshFolder(QStringLiteral("saver"));
        uuids = createDatabase(folder, password, {QStringLiteral("https://bank.com/login")});
        ASSERT_EQ(uuids.size(), 1);
        store = openStore();
        ASSERT_TRUE(store);
    }

    // Gives null when either state is not reached in time, as the ASSERT macros work only in
    // functions that return void. The callers assert on the result. It can be called while another
    // store has the folder open, and the tests use that to read what was written.
    std::unique_ptr<HelperStore> openStore()
    {
        auto opened = std::make_unique<HelperStore>(folder);
        opened->database->updateCache();
        if (!opened->waitForState(VHDatabaseStateLocked))
            return nullptr;
        // The password is set only once the store has reported itself locked, that is, after it
        // has found the database in the folder.
        opened->database->setPassword(password);
        if (!opened->waitForState(VHDatabaseStateLoaded))
            return nullptr;
        return opened;
    }

    VHDatabase &db() { return *store->database; }

    // EXPECT is used because the function returns a value: a failed save marks the test as failed,
    // but the item is still returned.
    VHItemPtr addWebLoginFolder(const QString &title)
    {
        VHItemPtr created = VHItem::itemWithTitle(title, VHFolderTypeWebLogins);
        EXPECT_TRUE(db().saveItem(created));
        return created;
    }

    // The title set here is one that saveNew has to replace with its own title argument, even with
    // an empty one. A login saved with no title that still reads "shop.example" means the argument
    // was ignored.
    VHItemPtr submitted(const QString &user, const QString &pw)
    {
        VHItemPtr item = makeWebLogin(QStringLiteral("https://shop.example/login"), user, pw);
        item->setTitle(QStringLiteral("shop.example"));
        return item;
    }

    // The lock is held across both the look-up and the step to the parent. An unknown item and an
    // item without a parent both give an empty string, which equals none of the folder uuids the
    // test expects.
    QString parentOf(const QString &uuid)
    {
        std::lock_guard locked(db());
        const VHItemPtr item = db().itemWithUID(uuid);
        const VHItemPtr parent = item ? item->parentItem() : nullptr;
        return parent ? parent->uuid() : QString();
    }

    QString folder;
    QStringList uuids;
    std::unique_ptr<HelperStore> store;
};

TEST_F(LoginSaverTest, TargetFolderChoice)
{
    const QList<VHLoginSaver::Folder> initial = VHLoginSaver::webLoginFolders(db());
    ASSERT_EQ(initial.size(), 1);
    const VHItemPtr second = addWebLoginFolder(QStringLiteral("Work logins"));
    ASSERT_EQ(VHLoginSaver::webLoginFolders(db()).size(), 2);
    // Read after the second folder is added, because the new folder may be listed ahead of the one
    // that was there before.
    const QString firstListed = VHLoginSaver::webLoginFolders(db()).first().uuid;

    struct Case
    {
        const char *name;
        QString remembered;
        QString expected;
    };
    // Only the first case names a usable folder. The last one names an item that does exist, so
    // finding the uuid is not enough: the item must also be a web-login folder. Both bad uuids
    // must end in the first listed folder, not in a failed save.
    const QList<Case> cases = {
        {"the remembered folder", second->uuid(), second->uuid()},
        {"nothing remembered: the first web-login folder", QString(), firstListed},
        {"a remembered folder that is gone", QStringLiteral("0A1B2C3D-0000-0000-0000-000000000000"), firstListed},
        {"a remembered uuid that names a login, not a folder", uuids.first(), firstListed},
    };
    // The passes share one store, so the same login is saved four times, and each save must
    // succeed. The parent is found by the uuid of the item that was passed in, so saveNew has to
    // store it under that uuid.
    for (const Case &c : cases) {
        VHError error;
        const VHItemPtr item = submitted(QStringLiteral("ann"), QStringLiteral("pw"));
        ASSERT_TRUE(VHLoginSaver::saveNew(db(), item, QStringLiteral("Shop"), c.remembered, &error))
            << c.name << error.toString().toStdString();
        EXPECT_EQ(parentOf(item->uuid()), c.expected) << c.name;
    }
}

TEST_F(LoginSaverTest, WithoutWebLoginFolderANewOneIsMadeAndTheTitleIsKept)
{
    {
        // The block ends the lock before the saver is called.
        std::lock_guard locked(db());
        for (const VHItemPtr &f : db().folderItems()) {
            if (f->type() == VHFolderTypeWebLogins) {
                ASSERT_TRUE(db().deleteItem(f));
            }
        }
    }
    ASSERT_TRUE(VHLoginSaver::webLoginFolders(db()).isEmpty());

    // Two saves in a row: the first has to make the folder, the second must reuse it, and they
    // differ in having a title or none.
    const VHItemPtr named = submitted(QStringLiteral("ann"), QStringLiteral("pw"));
    const VHItemPtr untitled = submitted(QStringLiteral("bob"), QStringLiteral("pw"));
    VHError error;
    ASSERT_TRUE(VHLoginSaver::saveNew(db(), named, QStringLiteral("My shop"), QString(), &error));
    ASSERT_TRUE(VHLoginSaver::saveNew(db(), untitled, QString(), QString(), &error));
    const QList<VHLoginSaver::Folder> folders = VHLoginSaver::webLoginFolders(db());
    ASSERT_EQ(folders.size(), 1); // the second save found the folder the first one made
    EXPECT_EQ(folders.first().title, QStringLiteral("Web Logins"));

    // As the main program would read them.
    std::unique_ptr<HelperStore> other = openStore();
    ASSERT_TRUE(other);
    // Held to the end of the test, as the items read below belong to this store and are used until
    // then.
    std::lock_guard locked(*other->database);
    const VHItemPtr reread = other->database->itemWithUID(named->uuid());
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->title(), QStringLiteral("My shop"));
    EXPECT_EQ(reread->type(), VHItemTypeWebLogin);
    EXPECT_EQ(reread->parentItem()->uuid(), folders.first().uuid);
    EXPECT_NE(reread->dateCreated(), 0);
    const VHItemPtr empty = other->database->itemWithUID(untitled->uuid());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->title().isEmpty());
}

TEST_F(LoginSaverTest, UpdateKeepsTheOldPasswordInTheHistorySeenByAnotherStore)
{
    // The stored login has no history: its password must not be lost.
    const VHItemPtr change = submitted(QStringLiteral("user0"), QStringLiteral("new secret"));
    // One form field travels with the change. The size of 1 checked at the end shows that update
    // copies it to the stored login.
    change->setDataValue(QStringLiteral("formFields"),
                         QJsonArray {QJsonObject {{QStringLiteral("name"), QStringLiteral("pass")}}});
    VHError error;
    ASSERT_TRUE(VHLoginSaver::update(db(), uuids.first(), change, &error)) << error.toString().toStdString();

    std::unique_ptr<HelperStore> other = openStore();
    ASSERT_TRUE(other);
    std::lock_guard locked(*other->database);
    const VHItemPtr reread = other->database->itemWithUID(uuids.first());
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->field(QStringLiteral("password")).toString(), QStringLiteral("new secret"));
    // The history is an object keyed by field name, and each value is an array with the oldest
    // entry first. Here "pw0" is replaced by "new secret", so the array under "password" must be
    // "pw0", "new secret": the current password is listed too.
    const QJsonArray history
        = reread->dataValue(QStringLiteral("passwordHistory")).toObject().value(QStringLiteral("password")).toArray();
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history.at(0).toObject().value(QStringLiteral("value")).toString(), QStringLiteral("pw0"));
    EXPECT_EQ(history.at(1).toObject().value(QStringLiteral("value")).toString(), QStringLiteral("new secret"));
    EXPECT_EQ(reread->dataValue(QStringLiteral("formFields")).toArray().size(), 1);
}

TEST(LoginUpdate, HistoryEntries)
{
    // Builds one history entry in the stored form, a value with its timestamp.
    const auto entry = [](const QString &value, double when) {
        return QJsonObject {{QStringLiteral("value"), value}, {QStringLiteral("timestamp"), when}};
    };
    struct Case
    {
        const char *name;
        QJsonValue history; // undefined: none
        QStringList expected;
        QString key = QStringLiteral("passwordHistory"); // where the history is stored
    };
    // In all cases the password goes from "old" to "new". With only "older" in the history, "old"
    // is added before "new", giving three entries. With "older" and "old" there already, only
    // "new" is added, so "old" does not appear twice.
    const QList<Case> cases = {
        {"no history: the old password first", QJsonValue(QJsonValue::Undefined), {QStringLiteral("old"), QStringLiteral("new")}},
        {"a history holding it: appended only",
         QJsonObject {{QStringLiteral("password"), QJsonArray {entry(QStringLiteral("older"), 1), entry(QStringLiteral("old"), 2)}}},
         {QStringLiteral("older"), QStringLiteral("old"), QStringLiteral("new")}},
        {"a history without it: kept, then the old one",
         QJsonObject {{QStringLiteral("password"), QJsonArray {entry(QStringLiteral("older"), 1)}}},
         {QStringLiteral("older"), QStringLiteral("old"), QStringLiteral("new")}},
        {"the older key: carried over and written under the current one",
         QJsonObject {{QStringLiteral("password"), QJsonArray {entry(QStringLiteral("older"), 1), entry(QStringLiteral("old"), 2)}}},
         {QStringLiteral("older"), QStringLiteral("old"), QStringLiteral("new")}, QStringLiteral("_passwordHistory")},
    };
    for (const Case &c : cases) {
        VHItemPtr stored = makeWebLogin(QStringLiteral("https://a.example"), QStringLiteral("u"), QStringLiteral("old"));
        stored->setDateModified(100);
        // Without a history the key is left out altogether, so applyUpdate meets a login that
        // never had one.
        if (!c.history.isUndefined())
            stored->setDataValue(c.key, c.history);
        const VHItemPtr change = makeWebLogin(QStringLiteral("https://a.example"), QStringLiteral("u"), QStringLiteral("new"));
        // The time is passed in, not read from a clock, so the timestamp of the newest entry can
        // be compared exactly. The fraction shows that it is not cut to whole seconds.
        VHLoginSaver::applyUpdate(*stored, *change, 5000.5);
        QStringList values;
        // Read under the current key in every case, also where the history was stored under the
        // older one.
        const QJsonArray entries
            = stored->dataValue(QStringLiteral("passwordHistory")).toObject().value(QStringLiteral("password")).toArray();
        for (const QJsonValue &e : entries)
            values.append(e.toObject().value(QStringLiteral("value")).toString());
        EXPECT_EQ(values, c.expected) << c.name;
        EXPECT_EQ(entries.last().toObject().value(QStringLiteral("timestamp")).toDouble(), 5000.5) << c.name;
        EXPECT_EQ(stored->field(QStringLiteral("password")).toString(), QStringLiteral("new")) << c.name;
        // The change carries no form fields, so none may appear on the stored login, not even an
        // empty value.
        EXPECT_FALSE(stored->data().contains(QStringLiteral("formFields"))) << c.name;
        EXPECT_FALSE(stored->data().contains(QStringLiteral("_passwordHistory"))) << c.name;
    }
}

// Covers an update of a uuid that is not in the store and a save to a store that is still locked.
// Both must return false and fill in the error's description.
TEST_F(LoginSaverTest, FailuresAreAnsweredNotReportedAsSuccess)
{
    VHError error;
    EXPECT_FALSE(VHLoginSaver::update(db(), QStringLiteral("0A1B2C3D-0000-0000-0000-000000000000"),
                                      submitted(QStringLiteral("u"), QStringLiteral("p")), &error));
    EXPECT_FALSE(error.description.isEmpty());

    // A store that holds no password cannot write.
    HelperStore locked(folder);
    locked.database->updateCache();
    ASSERT_TRUE(locked.waitForState(VHDatabaseStateLocked));
    // Cleared so that the text left by the first failure cannot satisfy the check on the second.
    error = {};
    EXPECT_FALSE(VHLoginSaver::saveNew(*locked.database, submitted(QStringLiteral("u"), QStringLiteral("p")),
                                       QStringLiteral("t"), QString(), &error));
    EXPECT_FALSE(error.description.isEmpty());
}

} // namespace
