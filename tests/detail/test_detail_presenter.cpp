// The detail pane's logic on a real store: loading a copy, editing, saving off
// the GUI thread, failures, and what a save keeps.
#include "BenchProcess.h"
#include "FolderOfType.h"
#include "StoreTestSupport.h"
#include "VHDetailPresenter.h"
#include "VHTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// The fixture's store, the second store and the child processes all open the same folder with this
// password, so they have to use the same constant.
const QString password = QStringLiteral("pw for the detail pane");

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Each test gets a new folder and a store of its own. The folder path is kept beside the store so
// that a test can open the same files a second time, from another store or from another process,
// and check what was written.
class DetailPresenter : public ::testing::Test
{
protected:
    // An ASSERT that fails here keeps the test body from running, so the tests can use store and
    // logins without checking them.
    void SetUp() override
    {
        folder = freshFolder(QStringLiteral("detail"));
        store = std::make_unique<TestStore>(folder);
        VHError error;
        ASSERT_TRUE(store->database->setupDefaultDatabaseWithPassword(password, &error));
        logins = folderOfType(*store->database, VHFolderTypeWebLogins);
        ASSERT_TRUE(logins);
    }

    // `data` is the item's whole data object, so field values belong under its "fields" key and
    // `{}` gives a login without any. A failed save is recorded but the item is still returned,
    // and the test goes on.
    VHItemPtr saveLogin(const QString &title, const QJsonObject &data)
    {
        VHItemPtr item = VHItem::itemWithTitle(title, VHItemTypeWebLogin);
        item->setParentItem(logins);
        item->setData(data);
        EXPECT_TRUE(store->database->saveItem(item));
        return item;
    }

    // The lock is held from the lookup until the data has been read, because the store is also
    // changed from other threads. A missing record gives an empty object, which the tests of
    // deleted items take as the sign that nothing is stored.
    QJsonObject storedData(const QString &uuid)
    {
        std::lock_guard locked(*store->database);
        const VHItemPtr record = store->database->itemWithUID(uuid);
        return record ? record->data() : QJsonObject();
    }

    // Shows `item` and waits until its copy is loaded.
    void show(VHDetailPresenter &presenter, const VHItemPtr &item)
    {
        // Loading ends later than this call, hence the wait. A failed ASSERT leaves this helper
        // but not the test that called it.
        presenter.showItem(item);
        ASSERT_TRUE(waitFor([&] { return !presenter.isLoading(); }));
        ASSERT_EQ(presenter.uuid(), item->uuid());
    }

    // Finds the first row with the key, or -1. Tests look the index up again for each use, because
    // rows move when custom rows come and go. Some pass the result straight to at(), so the key
    // must exist there.
    static qsizetype rowIndex(const VHDetailPresenter &presenter, const QString &key)
    {
        for (qsizetype i = 0; i < presenter.rows().size(); ++i) {
            if (presenter.rows().at(i)->key() == key)
                return i;
        }
        return -1;
    }

    // Saves and waits for the result.
    static std::pair<bool, QString> saveAndWait(VHDetailPresenter &presenter)
    {
        // The spy has to listen before save() starts, or a quick result could be missed and the
        // wait would run out.
        QSignalSpy finished(&presenter, &VHDetailPresenter::saveFinished);
        EXPECT_TRUE(presenter.save());
        EXPECT_TRUE(waitFor([&] { return finished.count() > 0; }));
        // Reached when the wait ran out: first() on an empty spy is not allowed, so the caller
        // gets a failed save without a message.
        if (finished.isEmpty())
            return { false, QString() };
        return { finished.first().at(0).toBool(), finished.first().at(1).toString() };
    }

    QString folder;
    // Members go in reverse order, so `logins` is released before the store. The presenters are
    // locals of the test bodies and are gone before either.
    std::unique_ptr<TestStore> store;
    VHItemPtr logins;
};

// Two saves turn "old" into "new" and then "newer". The history must hold all three, first as the
// presenter gives it and then as a second store reads it from the folder.
TEST_F(DetailPresenter, SavedPasswordAndItsHistoryReadBackFromAnotherStore)
{
    // The item has a password but no passwordHistory, so the first save has to add "old" itself
    // and has no date to give it. The "extension" key has no row in the pane and stands for data
    // that a save must carry over untouched.
    const VHItemPtr item = saveLogin(s("Bank"),
        QJsonObject {
            { s("fields"), QJsonObject { { s("password"), s("old") } } }, { s("extension"), s("kept") } });
    VHDetailPresenter presenter(*store->database);
    show(presenter, item);
    EXPECT_NE(presenter.item(), item); // a copy, never the store's record
    ASSERT_TRUE(presenter.edit());
    ASSERT_TRUE(presenter.setRowValue(rowIndex(presenter, s("password")), s("new")));
    EXPECT_TRUE(presenter.isChanged());
    const auto [ok, message] = saveAndWait(presenter);
    ASSERT_TRUE(ok) << message.toStdString();
    EXPECT_FALSE(presenter.editMode());
    EXPECT_FALSE(presenter.isChanged());

    ASSERT_TRUE(presenter.edit());
    presenter.setRowValue(rowIndex(presenter, s("password")), s("newer"));
    ASSERT_TRUE(saveAndWait(presenter).first);

    // The history the pane shows: newest first; the password first replaced has no date.
    const QList<VHPasswordHistory::Entry> history = presenter.passwordHistory(s("password"));
    // One entry for the password that was there before, plus one for each of the two saves.
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history.at(0).password, s("newer"));
    EXPECT_EQ(history.at(2).password, s("old"));
    EXPECT_FALSE(history.at(2).timestamp.has_value());
    EXPECT_TRUE(history.at(0).timestamp.has_value());

    // A second store on the same folder knows nothing of the first one's memory, so what it
    // returns must have come from the files.
    TestStore other(folder);
    other.database->setPassword(password);
    // The second store loads in the background, and a lookup before it is loaded could miss the
    // item. The wait comes before the lock so that the load is not held up by this thread.
    ASSERT_TRUE(other.waitForState(VHDatabaseStateLoaded));
    std::lock_guard locked(*other.database);
    const VHItemPtr read = other.database->itemWithUID(item->uuid());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->field(s("password")).toString(), s("newer"));
    EXPECT_EQ(read->dataValue(s("extension")).toString(), s("kept"));
    const QJsonArray stored = read->dataValue(s("passwordHistory")).toObject().value(s("password")).toArray();
    ASSERT_EQ(stored.size(), 3);
    // The middle entry of three is "new" whichever end the stored list starts from, so this check
    // does not depend on the order.
    EXPECT_EQ(stored.at(1).toObject().value(s("value")).toString(), s("new"));
    EXPECT_GT(read->dateModified(), 0);
}

// A write that fails must lose nothing: the edit stays open with its values, the store keeps the
// old record, and the same edit can be saved again.
TEST_F(DetailPresenter, FailedSaveStaysInEditModeAndSaysWhy)
{
    const VHItemPtr item
        = saveLogin(s("Mail"), QJsonObject { { s("fields"), QJsonObject { { s("username"), s("me") } } } });
    VHDetailPresenter presenter(*store->database);
    show(presenter, item);
    ASSERT_TRUE(presenter.edit());
    presenter.setRowValue(rowIndex(presenter, s("username")), s("you"));
    presenter.setTitle(s("Mail 2"));
    // Declared outside the block so that the checks run after the limit is gone.
    std::pair<bool, QString> result;
    {
        // RLIMIT_FSIZE caps the size of any file this process writes, here at 16 bytes, too little
        // for an item. The write runs on another thread, so its result must be awaited inside the
        // block, while the limit still holds.
        ScopedLimit noRoom(RLIMIT_FSIZE, 16);
        result = saveAndWait(presenter);
    }
    EXPECT_FALSE(result.first);
    EXPECT_FALSE(result.second.isEmpty());
    EXPECT_TRUE(presenter.editMode());
    EXPECT_TRUE(presenter.isChanged());
    EXPECT_EQ(presenter.title(), s("Mail 2"));
    EXPECT_EQ(presenter.rows().at(rowIndex(presenter, s("username")))->objectValue().toString(), s("you"));
    // The stored username is still "me", so the failed write neither replaced the record in memory
    // nor left half of the edit in it.
    EXPECT_EQ(
        storedData(item->uuid()).value(s("fields")).toObject().value(s("username")).toString(), s("me"));

    // Once there is room again, the same edit saves.
    ASSERT_TRUE(saveAndWait(presenter).first);
    EXPECT_EQ(
        storedData(item->uuid()).value(s("fields")).toObject().value(s("username")).toString(), s("you"));
}

// A save belongs to the item that was edited when it started, even if the pane shows another one
// by the time it ends.
TEST_F(DetailPresenter, SaveWritesTheEditedItemAndOnlyFromEditMode)
{
    const VHItemPtr a
        = saveLogin(s("A"), QJsonObject { { s("fields"), QJsonObject { { s("username"), s("a") } } } });
    const VHItemPtr b
        = saveLogin(s("B"), QJsonObject { { s("fields"), QJsonObject { { s("username"), s("b") } } } });
    VHDetailPresenter presenter(*store->database);
    show(presenter, a);
    EXPECT_FALSE(presenter.save()); // view mode: nothing to save

    ASSERT_TRUE(presenter.edit());
    presenter.setRowValue(rowIndex(presenter, s("username")), s("a2"));
    // saveAndWait() would block until the write is done, and showing `b` has to fall between the
    // start and the end of the save. The spy is therefore handled by hand.
    QSignalSpy finished(&presenter, &VHDetailPresenter::saveFinished);
    ASSERT_TRUE(presenter.save());
    // The selection moves on before the write is done.
    presenter.showItem(b);
    // The save of `a` and the load of `b` may end in either order, so both are awaited before
    // anything is checked.
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1 && !presenter.isLoading(); }));
    EXPECT_TRUE(finished.first().at(0).toBool());
    EXPECT_EQ(presenter.uuid(), b->uuid());
    EXPECT_EQ(storedData(a->uuid()).value(s("fields")).toObject().value(s("username")).toString(), s("a2"));
    EXPECT_EQ(storedData(b->uuid()).value(s("fields")).toObject().value(s("username")).toString(), s("b"));
    // The finished save of `a` must not leave `b` in edit mode, so there is nothing to save here.
    EXPECT_FALSE(presenter.save());

    // A trashed item is never edited, so no save takes it out of the Trash.
    VHItemPtr trashed = saveLogin(s("T"), {});
    // A date other than zero marks an item as trashed, so a small number is enough.
    trashed->setDateTrashed(5);
    ASSERT_TRUE(store->database->saveItem(trashed));
    show(presenter, trashed);
    EXPECT_FALSE(presenter.edit());
    EXPECT_FALSE(presenter.save());
}

// The record changes between edit() and save(). The save has to put the edited username on top of
// the current record, not write back the copy it loaded earlier.
TEST_F(DetailPresenter, SaveStartsFromWhatTheStoreHoldsNow)
{
    const VHItemPtr item
        = saveLogin(s("Shop"), QJsonObject { { s("fields"), QJsonObject { { s("username"), s("me") } } } });
    VHDetailPresenter presenter(*store->database);
    show(presenter, item);
    ASSERT_TRUE(presenter.edit());
    presenter.setRowValue(rowIndex(presenter, s("username")), s("you"));
    {
        // The other program adds a key while the pane edits.
        std::lock_guard locked(*store->database);
        // The change is made on a copy and then saved, under one lock, so no other thread can
        // alter the record between the read and the write.
        const VHItemPtr copy = store->database->itemWithUID(item->uuid())->copy();
        copy->setDataValue(s("fromElsewhere"), 1);
        // One addition sits beside "fields" and this one inside it. A save that replaced the whole
        // "fields" object with the pane's would pass the first check and fail the second.
        copy->setField(s("importedOnly"), s("x"));
        ASSERT_TRUE(store->database->saveItem(copy));
    }
    ASSERT_TRUE(saveAndWait(presenter).first);
    const QJsonObject data = storedData(item->uuid());
    EXPECT_EQ(data.value(s("fromElsewhere")).toInt(), 1);
    EXPECT_EQ(data.value(s("fields")).toObject().value(s("importedOnly")).toString(), s("x"));
    EXPECT_EQ(data.value(s("fields")).toObject().value(s("username")).toString(), s("you"));
}

TEST_F(DetailPresenter, ReloadRefreshesTheViewButNeverDropsAnEdit)
{
    const VHItemPtr item
        = saveLogin(s("Wiki"), QJsonObject { { s("fields"), QJsonObject { { s("username"), s("me") } } } });
    VHDetailPresenter presenter(*store->database);
    show(presenter, item);
    // The lock ends with the lambda, so it is free again before the presenter reloads from the
    // store.
    auto changeStored = [&](const char *username) {
        std::lock_guard locked(*store->database);
        const VHItemPtr copy = store->database->itemWithUID(item->uuid())->copy();
        copy->setField(s("username"), s(username));
        ASSERT_TRUE(store->database->saveItem(copy));
    };
    changeStored("peer");
    // Created after the first load, so the signal of showing the item in the first place is not
    // counted.
    QSignalSpy itemChanged(&presenter, &VHDetailPresenter::itemChanged);
    presenter.reload();
    ASSERT_TRUE(waitFor([&] { return !presenter.isLoading(); }));
    EXPECT_EQ(presenter.rows().at(rowIndex(presenter, s("username")))->objectValue().toString(), s("peer"));
    EXPECT_EQ(itemChanged.count(), 0); // the same item, refreshed

    ASSERT_TRUE(presenter.edit());
    presenter.setRowValue(rowIndex(presenter, s("username")), s("typed"));
    changeStored("peer again");
    presenter.reload();
    // Checked without a wait: in edit mode reload() must not even start a load, since its result
    // would replace the typed value.
    EXPECT_FALSE(presenter.isLoading());
    EXPECT_EQ(presenter.rows().at(rowIndex(presenter, s("username")))->objectValue().toString(), s("typed"));
}

// The item exists only in memory until the save. It starts with an empty title, which lets the
// address fill it in.
TEST_F(DetailPresenter, NewItemIsSavedOnceWithItsFavouriteMark)
{
    VHItemPtr fresh = VHItem::itemWithTitle(QString(), VHItemTypeWebLogin);
    fresh->setParentItem(logins);
    fresh->setNewItem(true);
    // A value no real save would give. The check that the stored creation date equals the
    // modification date shows that the save replaced it.
    fresh->setDateCreated(1);
    VHDetailPresenter presenter(*store->database);
    show(presenter, fresh);
    ASSERT_TRUE(presenter.edit());
    ASSERT_TRUE(presenter.setFavorite(true));
    // The title follows the address's host.
    presenter.setRowValue(rowIndex(presenter, s("url")), s("accounts.example.com/login?x=1"));
    // From "accounts.example.com/login?x=1" the path and the query are dropped, and the host is
    // found although no scheme was typed.
    EXPECT_EQ(presenter.title(), s("accounts.example.com"));
    ASSERT_TRUE(saveAndWait(presenter).first);
    // The pane's copy is stored; the record it was shown is not the pane's to change.
    EXPECT_FALSE(presenter.item()->isNewItem());
    // The presenter works on its own copy, so the object handed to showItem() keeps its mark even
    // after the save.
    EXPECT_TRUE(fresh->isNewItem());
    std::lock_guard locked(*store->database);
    const VHItemPtr stored = store->database->itemWithUID(fresh->uuid());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title(), s("accounts.example.com"));
    EXPECT_EQ(stored->dateCreated(), stored->dateModified());
    EXPECT_GT(stored->dateFavorited(), 0);
    EXPECT_EQ(stored->parentItem(), logins);
}

TEST_F(DetailPresenter, NewItemWhoseFolderIsGoneIsNotFiledElsewhere)
{
    // This folder is made in memory and not saved, so the store cannot find it when the new item
    // is to be filed.
    const VHItemPtr goneFolder = VHItem::itemWithTitle(s("Gone"), VHFolderTypeWebLogins);
    VHItemPtr fresh = VHItem::itemWithTitle(s("Orphan"), VHItemTypeWebLogin);
    fresh->setParentItem(goneFolder);
    fresh->setNewItem(true);
    VHDetailPresenter presenter(*store->database);
    show(presenter, fresh);
    ASSERT_TRUE(presenter.edit());
    const auto [ok, message] = saveAndWait(presenter);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_TRUE(presenter.editMode());
    std::lock_guard locked(*store->database);
    EXPECT_FALSE(store->database->itemWithUID(fresh->uuid()));
    // Both lookups must come back empty: the refused item may not be left behind as an item or as
    // a bare record.
    EXPECT_FALSE(store->database->recordWithUID(fresh->uuid()));
}

TEST_F(DetailPresenter, CancelDropsEveryEdit)
{
    const VHItemPtr item
        = saveLogin(s("Forum"), QJsonObject { { s("fields"), QJsonObject { { s("username"), s("me") } } } });
    VHDetailPresenter presenter(*store->database);
    show(presenter, item);
    // Counted in view mode, because edit mode may list other rows. After cancel() the list must be
    // back at this length, which also shows that the added password row is gone.
    const qsizetype viewRows = presenter.rows().size();
    ASSERT_TRUE(presenter.edit());
    presenter.setTitle(s("changed"));
    presenter.setRowValue(rowIndex(presenter, s("username")), s("you"));
    ASSERT_TRUE(presenter.addCustomRow(VHRowTypePassword));
    ASSERT_TRUE(presenter.cancel());
    EXPECT_FALSE(presenter.editMode());
    EXPECT_FALSE(presenter.isChanged());
    EXPECT_EQ(presenter.title(), s("Forum"));
    EXPECT_EQ(presenter.rows().size(), viewRows);
    EXPECT_EQ(presenter.rows().at(rowIndex(presenter, s("username")))->objectValue().toString(), s("me"));
}

// The group header is no row of its own to manage: it appears with the first custom row and leaves
// with the last.
TEST_F(DetailPresenter, CustomRowsComeAndGoWithTheirHeader)
{
    const VHItemPtr item = saveLogin(s("Chat"), {});
    VHDetailPresenter presenter(*store->database);
    show(presenter, item);
    ASSERT_TRUE(presenter.edit());
    // With no custom rows yet, this is where the header will go. After two additions the header is
    // at `at`, the text row at `at + 1`, the date row at `at + 2`, and the next insertion at `at +
    // 3`.
    const qsizetype at = presenter.insertIndex();
    ASSERT_TRUE(presenter.addCustomRow(VHRowTypeText));
    ASSERT_TRUE(presenter.addCustomRow(VHRowTypeDate));
    EXPECT_EQ(presenter.rows().at(at)->key(), VHDetailRows::customGroupKey());
    EXPECT_EQ(presenter.rows().at(at + 2)->type(), VHRowTypeDate);
    EXPECT_EQ(presenter.insertIndex(), at + 3);
    EXPECT_FALSE(presenter.deleteCustomRow(0)); // not a custom row
    ASSERT_TRUE(presenter.deleteCustomRow(at + 1));
    EXPECT_EQ(presenter.rows().at(at)->key(), VHDetailRows::customGroupKey());
    // The same index as before, but another row: deleting the text row moved the date row up from
    // `at + 2`.
    ASSERT_TRUE(presenter.deleteCustomRow(at + 1));
    EXPECT_NE(presenter.rows().at(at)->key(), VHDetailRows::customGroupKey());
    EXPECT_EQ(presenter.insertIndex(), at);
}

// The link works in both directions: the username row fills the form field marked as username, and
// the form field marked as password fills the password row.
TEST_F(DetailPresenter, LoginValuesFollowTheirFormFields)
{
    // A form field's row key is "formfield_" followed by its name, so "user" and "pass" are
    // reached as "formfield_user" and "formfield_pass".
    const VHItemPtr item = saveLogin(s("Site"),
        QJsonObject { { s("fields"), QJsonObject {} },
            { s("formFields"),
                QJsonArray { QJsonObject { { s("name"), s("user") }, { s("username"), true } },
                    QJsonObject { { s("name"), s("pass") }, { s("password"), true } } } } });
    VHDetailPresenter presenter(*store->database);
    show(presenter, item);
    ASSERT_TRUE(presenter.edit());
    presenter.setRowValue(rowIndex(presenter, s("username")), s("me"));
    presenter.setRowValue(rowIndex(presenter, s("formfield_pass")), s("secret"));
    EXPECT_EQ(
        presenter.rows().at(rowIndex(presenter, s("formfield_user")))->objectValue().toString(), s("me"));
    EXPECT_EQ(presenter.rows().at(rowIndex(presenter, s("password")))->objectValue().toString(), s("secret"));
    EXPECT_EQ(VHDetailPresenter::rewrittenTitle(
                  *VHRowItem::itemWithType(VHRowTypeURL, s("url"), {}, s("http://[bad"))),
        QString());
}

// A URL row names the item by its host as the address is typed. A space
// around the address, or the words after one, leave the host as it is.
TEST(DetailTitle, AUrlRowGivesItsHostWhateverSpacesItHolds)
{
    struct Case
    {
        const char *typed;
        const char *title;
    };
    const Case cases[] = {
        {"bank.example/login", "bank.example"},
        {"bank.example ", "bank.example"},
        {"  https://bank.example/login", "bank.example"},
        {"bank.example/my page", "bank.example"},
        {"https://bank.example login", "bank.example"},
        {"bank.example\tsecond", "bank.example"},
        {" ", ""},
        {"http://[bad", ""},
    };
    for (const Case &c : cases) {
        // The title comes from a static function of the row alone, so no store or presenter is
        // needed here.
        const VHRowItemPtr row = VHRowItem::itemWithType(VHRowTypeURL, s("url"), {}, s(c.typed));
        EXPECT_EQ(VHDetailPresenter::rewrittenTitle(*row), s(c.title)) << c.typed;
    }
}

// A merge of three versions: the item as the edit began, the pane's values and the other
// program's. A value changed on one side is taken from that side; for the password, changed on
// both, the pane's wins and the other is kept in the history.
TEST_F(DetailPresenter, SaveMergesWhatAnotherProgramWroteDuringTheEdit)
{
    const VHItemPtr item = saveLogin(s("Bank"),
        QJsonDocument::fromJson(R"({"fields":{"username":"me","password":"p","url":"https://bank.example"},
            "passwordHistory":{"password":[{"value":"p","timestamp":1}]},
            "customFields":[{"type":20,"key":"k1","label":"PIN","value":"1"},
                            {"type":20,"key":"k2","label":"Branch","value":"x"}]})")
            .object());
    VHDetailPresenter presenter(*store->database);
    show(presenter, item);
    ASSERT_TRUE(presenter.edit());
    // The pane changes username, password and k1. Address, title, k2 and k3 are left to the other
    // program, so each of them shows whose value the merge took.
    presenter.setRowValue(rowIndex(presenter, s("username")), s("you"));
    presenter.setRowValue(rowIndex(presenter, s("password")), s("mine"));
    presenter.setRowValue(rowIndex(presenter, s("k1")), s("9"));

    // Meanwhile the other program stores the item anew: its own password (no
    // history entry for it), address, title and custom fields.
    const QJsonObject theirs {
        {s("uuid"), item->uuid()}, {s("type"), VHItemTypeWebLogin}, {s("folder"), VHFolderTypeWebLogins},
        {s("title"), s("My bank")},
        {s("data"), QJsonDocument::fromJson(R"({"fields":{"username":"me","password":"theirs","url":"https://new.bank.example"},
            "passwordHistory":{"password":[{"value":"p","timestamp":1}]},
            "customFields":[{"type":20,"key":"k1","label":"PIN","value":"1"},
                            {"type":20,"key":"k2","label":"Branch","value":"y"},
                            {"type":20,"key":"k3","label":"Added there","value":"z"}]})").object()}};
    // A separate process writes to the same folder, so the change reaches this store through the
    // files and not through a call.
    BenchProcess peer;
    ASSERT_EQ(peer.run({s("add"), s("--folder"), folder, s("--password"), password},
                       QJsonDocument(theirs).toJson(QJsonDocument::Compact) + '\n'),
              0)
        << peer.errors().toStdString();
    // The time of the other program's save, read under the lock. It is needed later as the date of
    // the history entry for its password.
    qint64 theirSave = 0;
    // The save must meet a store that already holds the other version. The new title is the sign
    // that it has arrived.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard locked(*store->database);
        const VHItemPtr record = store->database->itemWithUID(item->uuid());
        theirSave = record ? record->dateModified() : 0;
        return record && record->title() == s("My bank");
    }));

    QSignalSpy notice(&presenter, &VHDetailPresenter::notice);
    const auto [ok, message] = saveAndWait(presenter);
    ASSERT_TRUE(ok) << message.toStdString();
    ASSERT_EQ(notice.count(), 1);
    EXPECT_FALSE(notice.first().at(0).toString().isEmpty());

    // Read back as the other program reads it.
    BenchProcess dump;
    // The dump runs in its own process and takes the title from the files, while the fields below
    // are checked on this store's record.
    ASSERT_EQ(dump.run({s("dump"), s("--folder"), folder, s("--password"), password}), 0);
    QJsonObject record;
    for (const QJsonObject &line : dump.jsonLines()) {
        if (line.value(s("uuid")).toString() == item->uuid())
            record = line;
    }
    ASSERT_FALSE(record.isEmpty());
    const QJsonObject data = storedData(item->uuid());
    EXPECT_EQ(record.value(s("title")).toString(), s("My bank"));
    // The username was changed in the pane alone, the address by the other program alone, and the
    // password by both.
    EXPECT_EQ(data.value(s("fields")).toObject(),
              QJsonDocument::fromJson(R"({"username":"you","password":"mine","url":"https://new.bank.example"})").object());
    // Custom fields are matched by key: k1 takes the pane's "9", k2 the other program's "y", and
    // the added k3 stays at the end.
    EXPECT_EQ(data.value(s("customFields")).toArray(),
              QJsonDocument::fromJson(R"([{"type":20,"key":"k1","label":"PIN","value":"9"},
                  {"type":20,"key":"k2","label":"Branch","value":"y"},
                  {"type":20,"key":"k3","label":"Added there","value":"z"}])").array());
    const QJsonArray history = data.value(s("passwordHistory")).toObject().value(s("password")).toArray();
    // Both sides began with "p" alone. The other program stored "theirs" without a history entry,
    // so the save adds one, dated with that program's save, and then adds "mine". Without it the
    // overwritten password would be lost.
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history.at(0).toObject().value(s("value")).toString(), s("p"));
    EXPECT_EQ(history.at(1).toObject().value(s("value")).toString(), s("theirs"));
    EXPECT_EQ(history.at(1).toObject().value(s("timestamp")).toDouble(), double(theirSave));
    EXPECT_EQ(history.at(2).toObject().value(s("value")).toString(), s("mine"));
    // The pane shows what was stored.
    EXPECT_EQ(presenter.title(), s("My bank"));
    EXPECT_EQ(presenter.passwordHistory(s("password")).size(), 3);
}

// When the item has gone from the store, saving would bring it back, so the presenter asks first
// and writes nothing until it has an answer.
TEST_F(DetailPresenter, ItemGoneDuringTheEditIsNotWrittenUnasked)
{
    const VHItemPtr item
        = saveLogin(s("Gone"), QJsonObject { { s("fields"), QJsonObject { { s("username"), s("me") } } } });
    VHDetailPresenter presenter(*store->database);
    show(presenter, item);
    ASSERT_TRUE(presenter.edit());
    presenter.setRowValue(rowIndex(presenter, s("username")), s("you"));
    {
        std::lock_guard locked(*store->database);
        ASSERT_TRUE(store->database->deleteItem(store->database->itemWithUID(item->uuid())));
    }
    QSignalSpy asked(&presenter, &VHDetailPresenter::restoreQuestion);
    QSignalSpy finished(&presenter, &VHDetailPresenter::saveFinished);
    // True means that the save has started, not that anything was written. The question arrives
    // later, from the check against the store.
    ASSERT_TRUE(presenter.save());
    ASSERT_TRUE(waitFor([&] { return asked.count() == 1; }));
    EXPECT_EQ(asked.first().at(0).value<VHDetailPresenter::Gone>(), VHDetailPresenter::Gone::Deleted);
    // The save is still open while the question waits, so no result may be reported yet.
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(storedData(item->uuid()).isEmpty());

    presenter.answerRestoreQuestion(false);
    // The refusal is answered at once with a failed save, so there is no wait here, and edit mode
    // stays so that the typed values are not lost.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.first().at(0).toBool());
    EXPECT_TRUE(presenter.editMode());
    EXPECT_TRUE(storedData(item->uuid()).isEmpty());
    presenter.answerRestoreQuestion(true); // no question open: nothing happens
    EXPECT_FALSE(presenter.isSaving());
}

// The other program writes the item moments before Ctrl+S, and its change has
// not reached the store yet (its report comes late here): the save reads the
// item's file itself, so the write is merged, or a trashing asked about,
// instead of written over. With nothing written underneath the save reads the
// one file and starts no pass.
TEST_F(DetailPresenter, SaveReadsWhatAnotherProgramWroteJustBefore)
{
    // The first store has to be closed before the folder is opened again. Assigning the new one
    // directly would build it while the old one is still open.
    store.reset();
    store = std::make_unique<TestStore>(folder, 50, [](VHDatabase::Environment &environment) {
        // The watcher waits 20 seconds before it reports a change, so the store does not hear of
        // the other program's write by itself before the save runs.
        environment.watcherSettleMs = 20000;
    });
    store->database->setPassword(password);
    ASSERT_TRUE(store->waitForState(VHDatabaseStateLoaded));
    // Work left over from opening the store could raise the pass count that the first case
    // compares, so it has to be finished first.
    ASSERT_TRUE(store->waitSettled());
    // The old pointer came from the closed store, and new items need the folder of this one as
    // their parent.
    logins = folderOfType(*store->database, VHFolderTypeWebLogins);
    ASSERT_TRUE(logins);
    // The parameter hides the store's password inside this lambda; it is the login's own password
    // field.
    const auto login = [](const char *password, const char *url) {
        return QJsonObject { { s("fields"),
            QJsonObject { { s("username"), s("me") }, { s("password"), s(password) }, { s("url"), s(url) } } } };
    };
    // The username is the one value the pane changes, so any other difference after a save must
    // have come from the other program.
    const auto editUsername = [&](VHDetailPresenter &presenter, const VHItemPtr &item) {
        show(presenter, item);
        ASSERT_TRUE(presenter.edit());
        presenter.setRowValue(rowIndex(presenter, s("username")), s("you"));
    };
    // Returns when the child process has ended, so the file is in place before the save starts. A
    // `dateTrashed` of zero leaves the key out and the item stays outside the Trash.
    const auto writeAsTheOtherProgram = [&](const VHItemPtr &item, qint64 dateTrashed) {
        QJsonObject theirs { { s("uuid"), item->uuid() }, { s("type"), VHItemTypeWebLogin },
            { s("folder"), VHFolderTypeWebLogins }, { s("title"), s("Theirs") },
            { s("data"), login("theirs", "https://new.bank.example") } };
        if (dateTrashed)
            theirs.insert(s("dateTrashed"), dateTrashed);
        BenchProcess peer;
        ASSERT_EQ(peer.run({ s("add"), s("--folder"), folder, s("--password"), password },
                      QJsonDocument(theirs).toJson(QJsonDocument::Compact) + '\n'),
            0)
            << peer.errors().toStdString();
    };

    {
        SCOPED_TRACE("nothing written underneath");
        const VHItemPtr item = saveLogin(s("Quiet"), login("p", "https://bank.example"));
        VHDetailPresenter presenter(*store->database);
        editUsername(presenter, item);
        // Taken after the item was stored and loaded, so a difference afterwards can only come
        // from the time of the save.
        const quint64 passes = store->database->passStatistics().passes;
        ASSERT_TRUE(saveAndWait(presenter).first);
        EXPECT_EQ(store->database->passStatistics().passes, passes);
        EXPECT_EQ(storedData(item->uuid()).value(s("fields")).toObject(),
            (QJsonObject { { s("username"), s("you") }, { s("password"), s("p") },
                { s("url"), s("https://bank.example") } }));
    }
    {
        SCOPED_TRACE("fields written just before");
        const VHItemPtr item = saveLogin(s("Bank"), login("p", "https://bank.example"));
        VHDetailPresenter presenter(*store->database);
        editUsername(presenter, item);
        writeAsTheOtherProgram(item, 0);
        QSignalSpy notice(&presenter, &VHDetailPresenter::notice);
        const auto [ok, message] = saveAndWait(presenter);
        ASSERT_TRUE(ok) << message.toStdString();
        EXPECT_EQ(notice.count(), 1);
        const QJsonObject data = storedData(item->uuid());
        // The username is the pane's; password and address are the ones just written by the other
        // program. Had the save relied on the store's memory, "p" and the old address would have
        // been written over them.
        EXPECT_EQ(data.value(s("fields")).toObject(),
            (QJsonObject { { s("username"), s("you") }, { s("password"), s("theirs") },
                { s("url"), s("https://new.bank.example") } }));
        EXPECT_EQ(presenter.title(), s("Theirs"));
    }
    {
        SCOPED_TRACE("trashed just before");
        const VHItemPtr item = saveLogin(s("Old bank"), login("p", "https://bank.example"));
        VHDetailPresenter presenter(*store->database);
        editUsername(presenter, item);
        writeAsTheOtherProgram(item, VHItem::now());
        QSignalSpy asked(&presenter, &VHDetailPresenter::restoreQuestion);
        QSignalSpy finished(&presenter, &VHDetailPresenter::saveFinished);
        ASSERT_TRUE(presenter.save());
        ASSERT_TRUE(waitFor([&] { return asked.count() == 1; }));
        // Trashed and deleted are told apart, because a trashed item still has a record in the
        // folder.
        EXPECT_EQ(asked.first().at(0).value<VHDetailPresenter::Gone>(), VHDetailPresenter::Gone::Trashed);
        EXPECT_TRUE(finished.isEmpty());
        // Nothing was written: the file is the other program's.
        BenchProcess dump;
        // The files are read by another process because this store's own view may still lag behind
        // them.
        ASSERT_EQ(dump.run({ s("dump"), s("--folder"), folder, s("--password"), password }), 0);
        bool found = false;
        for (const QJsonObject &line : dump.jsonLines()) {
            if (line.value(s("uuid")).toString() != item->uuid())
                continue;
            found = true;
            EXPECT_NE(line.value(s("dateTrashed")).toInteger(), 0);
            EXPECT_EQ(line.value(s("title")).toString(), s("Theirs"));
        }
        // Without this the test would pass if the item were missing from the dump, since the
        // checks in the loop would not run.
        EXPECT_TRUE(found);
    }
}

} // namespace
