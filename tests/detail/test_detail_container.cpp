// The detail container: which pane an item gets, the placeholder, and the
// unsaved-changes question, which never stacks and is never asked for a
// refresh of the same item.
#include "Defaults.h"
#include "DetailPaneFixture.h"
#include "StoreTestSupport.h"
#include "VHDetailPresenter.h"
#include "VHDetailTableModel.h"
#include "VHDetailTableView.h"
#include "VHBrowseState.h"
#include "VHDetailView.h"
#include "VHFileView.h"
#include "VHItemDetailView.h"
#include "VHTypes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTest>

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

const QString password = QStringLiteral("pw for the container");

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Adds a parent folder for the items and the helpers that drive the pane: saved() and fresh() make
// items, select() shows one, and answer() presses a button of the unsaved-changes question. A test
// that expects a question calls changeItem() itself, because select() is for a change that goes
// straight through.
class DetailContainer : public DetailPaneFixture
{
protected:
    void SetUp() override
    {
        Setup setup;
        setup.password = password;
        setup.size = {600, 500};
        // A failed ASSERT inside openPane() returns from openPane() only. The wrapper ends SetUp()
        // too, before folder() uses a store that was not set up.
        ASSERT_NO_FATAL_FAILURE(openPane(QStringLiteral("container"), setup));
        logins = folder(VHFolderTypeWebLogins);
    }

    // The title is also stored as the username, so each such item has a field with a known value
    // for the tests to edit.
    VHItemPtr saved(const QString &title, qint64 type = VHItemTypeWebLogin)
    {
        VHItemPtr item = VHItem::itemWithTitle(title, type);
        item->setParentItem(logins);
        item->setField(s("username"), title);
        EXPECT_TRUE(store->database->saveItem(item));
        return item;
    }

    // The item is not saved and exists only in memory; the new-item mark is what lets the pane
    // start editing it.
    VHItemPtr fresh(qint64 type = VHItemTypeWebLogin)
    {
        VHItemPtr item = VHItem::itemWithTitle(s("New"), type);
        item->setParentItem(logins);
        item->setNewItem(true);
        return item;
    }

    // Selects `item` and waits for its copy, when there is no question.
    void select(const VHItemPtr &item)
    {
        container->changeItem(item);
        // changeItem() can return while the item is still being loaded, so the presenter is polled
        // until it has finished.
        ASSERT_TRUE(waitFor([&] { return !container->presenter()->isLoading(); }));
    }

    // A message box with a parent can turn up both among the top-level windows and among the
    // pane's children. The contains() check keeps it from being counted twice, so a size of 1
    // really means one question.
    QList<QMessageBox *> questions() const
    {
        QList<QMessageBox *> open;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
                open.append(box);
        }
        for (QMessageBox *box : container->view()->findChildren<QMessageBox *>()) {
            if (box->isVisible() && !open.contains(box))
                open.append(box);
        }
        return open;
    }

    // Finds the button by its object name, so the wording on it does not matter. The ASSERTs leave
    // only this helper; the test itself runs on.
    void answer(const char *button)
    {
        ASSERT_TRUE(container->question());
        auto *b = container->question()->findChild<QAbstractButton *>(s(button));
        ASSERT_TRUE(b);
        b->click();
    }

    bool placeholderShown() const
    {
        auto *stack = container->view()->findChild<QStackedLayout *>();
        return stack && stack->currentWidget() == container->placeholder();
    }

    VHItemPtr logins;
};

TEST_F(DetailContainer, SubViewFollowsTheItemType)
{
    using V = VHDetailView::SubView;
    // The last row uses a bare number instead of a named type and expects the fallback, which is
    // rows.
    const std::pair<qint64, V> table[]
        = { { VHItemTypeImages, V::Files }, { VHItemTypeFolder, V::Files }, { VHItemTypeNote, V::Note },
              { VHItemTypeWebLogin, V::Rows }, { VHItemTypeIdentity, V::Rows }, { 4242, V::Rows } };
    for (const auto &[type, view] : table)
        EXPECT_EQ(VHDetailView::subViewForType(type), view) << type;
}

TEST_F(DetailContainer, PlaceholderSaysWhyNothingIsShown)
{
    EXPECT_TRUE(placeholderShown());
    EXPECT_EQ(container->placeholder()->accessibleName(), s("No selection"));
    EXPECT_TRUE(container->placeholder()->text().contains(s("font-weight")));
    EXPECT_FALSE(container->placeholder()->text().contains(u'['));
    // The count and the item are set separately: the count changes the words of the placeholder,
    // while the item decides whether it gives way to a view.
    container->setSelectionCount(2);
    EXPECT_EQ(container->placeholder()->accessibleName(), s("Multiple selection"));
    container->setSelectionCount(1);
    select(saved(s("One")));
    EXPECT_FALSE(placeholderShown());
    select(nullptr);
    container->setSelectionCount(0);
    EXPECT_TRUE(placeholderShown());
}

TEST_F(DetailContainer, NewItemOpensInEditModeButAnAlbumDoesNot)
{
    select(fresh());
    EXPECT_TRUE(state.editing());
    // A new item counts as unsaved from the start, before anything is typed.
    EXPECT_TRUE(state.unsavedChanges());
    // Ends the edit, so that the next select() meets no question.
    container->presenter()->cancel();
    select(fresh(VHItemTypeImages));
    EXPECT_FALSE(state.editing());
    EXPECT_FALSE(state.unsavedChanges());
}

// "New" is unsaved, so asking for B opens the question and leaves "New" in place. Asking for C
// while it is open adds no second question but replaces the target, so the answer leads to C and B
// is never shown.
TEST_F(DetailContainer, OneQuestionAnsweredDontSaveShowsTheLatestSelection)
{
    const VHItemPtr b = saved(s("B"));
    const VHItemPtr c = saved(s("C"));
    const VHItemPtr created = fresh();
    select(created);
    container->changeItem(b);
    ASSERT_TRUE(container->question());
    EXPECT_TRUE(container->question()->accessibleName().contains(s("\"New\"")));
    EXPECT_EQ(container->presenter()->uuid(), created->uuid()); // nothing changes until the answer
    container->changeItem(c);
    EXPECT_EQ(questions().size(), 1);
    answer("dontSaveButton");
    ASSERT_TRUE(waitFor([&] { return container->presenter()->uuid() == c->uuid(); }));
    EXPECT_FALSE(container->question());
    EXPECT_FALSE(state.editing());
    EXPECT_FALSE(state.unsavedChanges());
    EXPECT_TRUE(state.newItem().isNull()); // the list lets the never-saved item go
    // Items are looked up in the store under its lock, which is held here until the test ends.
    std::lock_guard locked(*store->database);
    EXPECT_FALSE(store->database->itemWithUID(created->uuid()));
}

TEST_F(DetailContainer, AnsweredSaveWritesTheEditedItemThenShowsTheSelection)
{
    const VHItemPtr a = saved(s("A"));
    const VHItemPtr b = saved(s("B"));
    select(a);
    container->edit();
    // Asserted because the question depends on it: without an accepted change there would be
    // nothing unsaved to ask about.
    ASSERT_TRUE(container->presenter()->setRowValue(
        container->itemDetailView()->model()->rowOfKey(s("username")), s("typed")));
    container->changeItem(b);
    answer("saveButton");
    // The save comes first and the load of B after it, so the wait covers both the new uuid and
    // the end of loading.
    ASSERT_TRUE(waitFor(
        [&] { return container->presenter()->uuid() == b->uuid() && !container->presenter()->isLoading(); }));
    EXPECT_FALSE(state.editing());
    std::lock_guard locked(*store->database);
    // Looks the item up in the store by uuid instead of trusting `a`, so it is the written value
    // that is compared.
    EXPECT_EQ(store->database->itemWithUID(a->uuid())->field(s("username")).toString(), s("typed"));
}

TEST_F(DetailContainer, FailedSaveFromTheQuestionKeepsTheEditUntilCancelled)
{
    const VHItemPtr a = saved(s("A"));
    const VHItemPtr b = saved(s("B"));
    select(a);
    container->edit();
    container->presenter()->setRowValue(
        container->itemDetailView()->model()->rowOfKey(s("username")), s("typed"));
    container->changeItem(b);
    {
        // A file size limit of 16 bytes leaves no room for the store's write, so the save fails.
        // The limit lasts for this block only.
        ScopedLimit noRoom(RLIMIT_FSIZE, 16);
        // Made before the click, so that a signal sent during the click is counted as well.
        QSignalSpy finished(container->presenter(), &VHDetailPresenter::saveFinished);
        answer("saveButton");
        ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    }
    EXPECT_EQ(container->presenter()->uuid(), a->uuid());
    EXPECT_TRUE(state.editing());
    EXPECT_TRUE(container->itemDetailView()->errorLabel()->isVisibleTo(container->view()));
    EXPECT_TRUE(
        container->itemDetailView()->errorLabel()->text().startsWith(s("The item could not be saved: ")));
    // The failed save has not forgotten the selection of B: cancelling drops the edit and then
    // goes on to it.
    container->cancel();
    ASSERT_TRUE(waitFor([&] { return container->presenter()->uuid() == b->uuid(); }));
}

TEST_F(DetailContainer, StartsEmptyAndSwitchesOnlyForAnotherItem)
{
    // Nothing selected yet: no item, the placeholder.
    EXPECT_EQ(container->item(), nullptr);
    EXPECT_TRUE(placeholderShown());
    const VHItemPtr album = saved(s("Album"), VHItemTypeImages);
    const VHItemPtr other = saved(s("Other album"), VHItemTypeImages);
    select(album);
    // A QPointer turns null when its object is deleted, which tells a view that was kept from one
    // that was replaced.
    const QPointer<VHFileView> shown = container->fileView();
    ASSERT_TRUE(shown);
    // The same item handed again (a refill) keeps the view it has.
    VHItemPtr refreshed;
    {
        std::lock_guard locked(*store->database);
        // The copy is another object with the same uuid, so the pane has to recognise the item by
        // uuid and not by pointer. The block releases the lock before select() waits.
        refreshed = store->database->itemWithUID(album->uuid())->copy();
    }
    select(refreshed);
    EXPECT_EQ(container->fileView(), shown.data());
    // Another item gets a view of its own; none shows the placeholder again.
    select(other);
    // The first album's view has been destroyed, not just hidden behind the new one.
    EXPECT_TRUE(shown.isNull());
    ASSERT_TRUE(container->fileView());
    EXPECT_EQ(container->item()->uuid(), other->uuid());
    select(nullptr);
    EXPECT_EQ(container->item(), nullptr);
    EXPECT_EQ(container->fileView(), nullptr);
    EXPECT_TRUE(placeholderShown());
}

TEST_F(DetailContainer, RefreshOfTheSameItemNeverAsks)
{
    const VHItemPtr a = saved(s("A"));
    select(a);
    container->edit();
    container->presenter()->setRowValue(
        container->itemDetailView()->model()->rowOfKey(s("username")), s("typed"));
    VHItemPtr refreshed;
    {
        std::lock_guard locked(*store->database);
        refreshed = store->database->itemWithUID(a->uuid())->copy(); // what a refill hands over
    }
    // The copy still holds the stored username "A". The row must keep "typed", so a refresh may
    // not overwrite the edit in progress.
    container->changeItem(refreshed);
    EXPECT_FALSE(container->question());
    EXPECT_TRUE(state.editing());
    EXPECT_EQ(container->presenter()
                  ->rows()
                  .at(container->itemDetailView()->model()->rowOfKey(s("username")))
                  ->objectValue()
                  .toString(),
        s("typed"));
}

TEST_F(DetailContainer, EditableMarkOpensOnlyItsItem)
{
    const VHItemPtr a = saved(s("A"));
    const VHItemPtr b = saved(s("B"));
    select(a);
    // The address is given in lower case, while the item is looked for by its own uuid, so the
    // match must ignore case.
    state.setEditAddress(b->uuid().toLower());
    state.markEditWhenShown(true);
    // The mark is meant for B, so an update while A is shown neither starts an edit nor uses the
    // mark up.
    container->update();
    EXPECT_FALSE(state.editing());
    EXPECT_TRUE(state.editsWhenShown(b->uuid()));
    select(b);
    container->update();
    EXPECT_TRUE(state.editing());
    // Used up: the address no longer opens it when shown (only the unlock would).
    EXPECT_FALSE(state.editsWhenShown(b->uuid()));
    EXPECT_EQ(state.editAddress(), b->uuid().toLower());
}

TEST_F(DetailContainer, ItemDeletedOrTrashedDuringTheEditComesBackOnlyWhenTheUserSaysSo)
{
    // Finds the visible box named "alert" among the top-level windows, or null while there is
    // none, which lets waitFor() poll it.
    const auto alert = [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible() && box->objectName() == s("alert"))
                return box;
        }
        // The cast gives both returns the same type, as a lambda without a declared return type
        // requires.
        return static_cast<QMessageBox *>(nullptr);
    };
    // Returns a copy, so the caller can read or change it after the lock is released, or null when
    // the store has no such item.
    const auto stored = [&](const QString &uuid) {
        std::lock_guard locked(*store->database);
        const VHItemPtr record = store->database->itemWithUID(uuid);
        return record ? record->copy() : nullptr;
    };
    const auto editUsername = [&](const char *typed) {
        container->edit();
        ASSERT_TRUE(container->presenter()->setRowValue(
            container->itemDetailView()->model()->rowOfKey(s("username")), s(typed)));
    };

    // Deleted by another program: Escape and closing the question write nothing.
    const VHItemPtr item = saved(s("Bank"));
    select(item);
    editUsername("typed");
    {
        // Deletes the record directly in the store, past the pane, which goes on editing its own
        // copy.
        std::lock_guard locked(*store->database);
        ASSERT_TRUE(store->database->deleteItem(store->database->itemWithUID(item->uuid())));
    }
    // The first round dismisses the alert with Escape, the second by closing it. The edit survives
    // each refusal, which is why save() can be called again without typing anew.
    for (const bool close : {false, true}) {
        // A new spy for each round, so the count starts at zero and 1 means this round's save.
        QSignalSpy finished(container->presenter(), &VHDetailPresenter::saveFinished);
        container->save();
        ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
        if (close)
            alert()->close();
        else
            QTest::keyClick(alert(), Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
        // The signal's first argument tells whether the item was saved.
        EXPECT_FALSE(finished.first().at(0).toBool());
        EXPECT_FALSE(stored(item->uuid()));
        EXPECT_TRUE(state.editing());
        EXPECT_TRUE(container->itemDetailView()->errorLabel()->text().contains(s("deleted")));
    }
    // The first button saves it again, in its folder, with the edit.
    {
        QSignalSpy finished(container->presenter(), &VHDetailPresenter::saveFinished);
        container->save();
        ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
        // The button is taken by position, so its place in the box matters here and not its label.
        alert()->buttons().at(0)->click();
        ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
        EXPECT_TRUE(finished.first().at(0).toBool());
        const VHItemPtr back = stored(item->uuid());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->field(s("username")).toString(), s("typed"));
        EXPECT_EQ(back->parentItem()->uuid(), logins->uuid());
        // The save has ended the edit, so the Trash part below begins with a new edit().
        EXPECT_FALSE(state.editing());
    }

    // Moved to the Trash: Escape leaves it there; the first button takes it out.
    editUsername("again");
    {
        // Changes and saves a copy taken from the store, so the item is in the Trash there while
        // the pane still edits it.
        const VHItemPtr trashed = stored(item->uuid());
        trashed->setDateTrashed(VHItem::now());
        ASSERT_TRUE(store->database->saveItem(trashed));
    }
    // This spy serves both attempts that follow: the refused one brings the count to 1, the
    // accepted one to 2.
    QSignalSpy finished(container->presenter(), &VHDetailPresenter::saveFinished);
    container->save();
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_TRUE(alert()->text().contains(s("Trash")));
    QTest::keyClick(alert(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_NE(stored(item->uuid())->dateTrashed(), 0);
    // Still the value of the earlier save; "again" has not reached the store. A nonzero
    // dateTrashed means the item is in the Trash, and zero means it is out.
    EXPECT_EQ(stored(item->uuid())->field(s("username")).toString(), s("typed"));
    container->save();
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    alert()->buttons().at(0)->click();
    ASSERT_TRUE(waitFor([&] { return finished.count() == 2; }));
    // last() is the accepted attempt; first() would still be the refusal.
    EXPECT_TRUE(finished.last().at(0).toBool());
    EXPECT_EQ(stored(item->uuid())->dateTrashed(), 0);
    EXPECT_EQ(stored(item->uuid())->field(s("username")).toString(), s("again"));
}

} // namespace
