// The detail pane without a window: a store and the browse state. What it
// edits goes into the state for the other panes, its saves are announced there,
// and a write announced there by another pane or the other program reloads
// what it shows when it names it, but never its own write, nor under an edit.
#include "Defaults.h"
#include "FolderOfType.h"
#include "DetailPaneFixture.h"
#include "StoreTestSupport.h"
#include "VHBrowseState.h"
#include "VHDetailPresenter.h"
#include "VHDetailView.h"
#include "VHTypes.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class DetailWithoutWindow : public DetailPaneFixture
{
protected:
    void SetUp() override
    {
        Setup setup;
        setup.password = s("pw for the pane");
        setup.size = {600, 500};
        ASSERT_NO_FATAL_FAILURE(openPane(s("detail-state"), setup));
        logins = folder(VHFolderTypeWebLogins);
    }

    VHItemPtr saved(const char *title)
    {
        VHItemPtr item = VHItem::itemWithTitle(s(title), VHItemTypeWebLogin);
        item->setParentItem(logins);
        EXPECT_TRUE(store->database->saveItem(item));
        return item;
    }

    void select(const VHItemPtr &item)
    {
        container->changeItem(item);
        ASSERT_TRUE(waitFor([&] { return !container->presenter()->isLoading(); }));
    }

    VHItemPtr logins;
};

} // namespace

TEST_F(DetailWithoutWindow, TheEditInProgressIsTheStatesAndItsSaveIsAnnounced)
{
    const VHItemPtr bank = saved("Bank");
    select(bank);
    EXPECT_EQ(state.editedItem(), bank->uuid());
    EXPECT_FALSE(state.isBeingEdited(bank->uuid()));

    container->edit();
    ASSERT_TRUE(waitFor([&] { return state.editing(); }));
    EXPECT_TRUE(state.isBeingEdited(bank->uuid()));
    EXPECT_TRUE(state.newItem().isNull());

    QSignalSpy written(&state, &VHBrowseState::storeWritten);
    container->presenter()->setTitle(s("Bank of Elsewhere"));
    container->save();
    ASSERT_TRUE(waitFor([&] { return !written.isEmpty(); }));
    // The other panes hear which item was written; the pane itself does not
    // reload for its own write.
    EXPECT_EQ(written.first().first().toStringList(), QStringList{bank->uuid()});
    EXPECT_TRUE(waitFor([&] { return !state.editing() && !state.busy(); }));
    EXPECT_FALSE(state.isBeingEdited(bank->uuid()));
    EXPECT_EQ(container->presenter()->title(), s("Bank of Elsewhere"));
}

TEST_F(DetailWithoutWindow, AWriteReloadsTheShownItemWhenItNamesItButNotItsOwnWrite)
{
    const VHItemPtr bank = saved("Bank");
    select(bank);
    const auto renameStored = [&](const char *title) {
        std::lock_guard locked(*store->database);
        const VHItemPtr renamed = store->database->itemWithUID(bank->uuid())->copy();
        renamed->setTitle(s(title));
        EXPECT_TRUE(store->database->saveItem(renamed));
    };
    QObject list; // another pane
    struct Case
    {
        const char *what;
        const char *stored; // the store's title before the write is announced; null: as it is
        QStringList uuids;
        const QObject *writer;
        const char *shown; // afterwards
    };
    const Case cases[] = {
        {"another item written", "Renamed", {s("7A6F0000-0000-4000-8000-0000000000FF")}, &list, "Bank"},
        // It shows what it wrote already.
        {"its own write heard back", nullptr, {bank->uuid()}, container.get(), "Bank"},
        {"this item written by another pane", nullptr, {bank->uuid()}, &list, "Renamed"},
        {"the other program wrote, naming nothing", "Renamed again", {}, nullptr, "Renamed again"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stored)
            renameStored(c.stored);
        state.announceStoreWritten(c.uuids, c.writer);
        QTest::qWait(100);
        EXPECT_TRUE(waitFor([&] { return !container->presenter()->isLoading(); }));
        EXPECT_EQ(container->presenter()->title(), s(c.shown));
    }

    // Nothing announced reloads it under an edit: what is typed stays.
    container->edit();
    ASSERT_TRUE(waitFor([&] { return state.editing(); }));
    container->presenter()->setTitle(s("Typed"));
    renameStored("Renamed under the edit");
    state.announceStoreWritten({bank->uuid()}, &list);
    state.announceStoreWritten({});
    QTest::qWait(100);
    EXPECT_TRUE(state.editing());
    EXPECT_TRUE(state.unsavedChanges());
    EXPECT_EQ(container->presenter()->title(), s("Typed"));
}

TEST_F(DetailWithoutWindow, AnUnsavedNewItemIsTheStatesUntilItIsDropped)
{
    VHItemPtr fresh = VHItem::itemWithTitle(s("New"), VHItemTypeWebLogin);
    fresh->setParentItem(logins);
    fresh->setNewItem(true);
    select(fresh);
    // A new item opens for editing, and the list may list it as the state's.
    ASSERT_TRUE(waitFor([&] { return state.editing(); }));
    EXPECT_EQ(state.newItem(), (VHBrowseState::NewItem{fresh->uuid(), VHItemTypeWebLogin, s("New")}));
    EXPECT_TRUE(state.isNewItem(fresh->uuid()));

    // Dropped, it leaves the state without a write naming it: the list takes
    // that for a drop and removes its row.
    QSignalSpy writes(&state, &VHBrowseState::storeWritten);
    QSignalSpy edits(&state, &VHBrowseState::editChanged);
    container->cancel();
    EXPECT_GE(edits.count(), 1);
    for (const QList<QVariant> &write : writes)
        EXPECT_FALSE(write.at(0).toStringList().contains(fresh->uuid()));
    EXPECT_TRUE(state.newItem().isNull());
    EXPECT_FALSE(state.editing());
}
