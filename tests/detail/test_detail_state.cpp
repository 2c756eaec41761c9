// The detail pane without a window: a store and the browse state. What it
// edits goes into the state for the other panes, its saves are announced there,
// and a write another pane announces reloads what it shows when it names it.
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

TEST_F(DetailWithoutWindow, AnotherPanesWriteReloadsTheShownItemWhenItNamesIt)
{
    const VHItemPtr bank = saved("Bank");
    select(bank);
    {
        // Another pane renames it (the list does, in its row).
        std::lock_guard locked(*store->database);
        const VHItemPtr renamed = store->database->itemWithUID(bank->uuid())->copy();
        renamed->setTitle(s("Renamed"));
        ASSERT_TRUE(store->database->saveItem(renamed));
    }
    struct Case
    {
        const char *what;
        QStringList uuids;
        QString title; // shown afterwards
    };
    const Case cases[] = {
        {"another item written", {s("7A6F0000-0000-4000-8000-0000000000FF")}, s("Bank")},
        {"this item written", {bank->uuid()}, s("Renamed")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        state.announceStoreWritten(c.uuids);
        QTest::qWait(100);
        EXPECT_TRUE(waitFor([&] { return !container->presenter()->isLoading(); }));
        EXPECT_EQ(container->presenter()->title(), c.title);
    }
}

TEST_F(DetailWithoutWindow, AnUnsavedNewItemIsTheStatesUntilItIsDropped)
{
    VHItemPtr fresh = VHItem::itemWithTitle(s("New"), VHItemTypeWebLogin);
    fresh->setParentItem(logins);
    fresh->setNewItem(true);
    QSignalSpy dropped(container.get(), &VHDetailView::newItemDropped);
    select(fresh);
    // A new item opens for editing, and the list may list it as the state's.
    ASSERT_TRUE(waitFor([&] { return state.editing(); }));
    EXPECT_EQ(state.newItem(), (VHBrowseState::NewItem{fresh->uuid(), VHItemTypeWebLogin, s("New")}));
    EXPECT_TRUE(state.isNewItem(fresh->uuid()));

    container->cancel();
    EXPECT_EQ(dropped.count(), 1);
    EXPECT_TRUE(state.newItem().isNull());
    EXPECT_FALSE(state.editing());
}
