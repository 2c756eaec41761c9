// The secure-note view: view and edit the text, save off the GUI thread, a
// failed save that keeps the note in edit mode and says why, an old note
// without fields, favourites and the Trash.
#include "Defaults.h"
#include "DetailPaneFixture.h"
#include "StoreTestSupport.h"
#include "VHDetailPresenter.h"
#include "VHBrowseState.h"
#include "VHDetailView.h"
#include "VHNoteView.h"
#include "VHTypes.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

// Drives the note view inside the detail pane, on a real store. showNote() saves a note, selects
// it and waits until the presenter has loaded it; a test then works the widgets, and saveAndWait()
// starts a save and waits for the presenter's report. stored() reads the note back from the
// database, so what the view shows and what was written are checked separately. Loading and saving
// finish later than the calls that start them, so a check made without the wait could still see
// the state before.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class NoteView : public DetailPaneFixture
{
protected:
    void SetUp() override
    {
        Setup setup;
        setup.size = {700, 500};
        // A fatal failure inside openPane() returns from that function alone. The macro makes
        // SetUp() stop as well, before it uses a container that may not be there.
        ASSERT_NO_FATAL_FAILURE(openPane(s("notes"), setup));
        notes = folder(VHFolderTypeNotes);
        ASSERT_TRUE(notes);
        view = container->noteView();
    }

    VHItemPtr showNote(const QString &title, const QJsonObject &data)
    {
        VHItemPtr item = VHItem::itemWithTitle(title, VHItemTypeNote);
        item->setParentItem(notes);
        item->setData(data);
        // EXPECT and not ASSERT, since gtest's ASSERT macros need a function that returns void.
        EXPECT_TRUE(store->database->saveItem(item));
        container->changeItem(item);
        EXPECT_TRUE(waitFor([&] {
            // Both conditions are needed: a presenter that is not loading may still hold the
            // previous note, and the right uuid may be set before its data has arrived.
            return container->presenter()->uuid() == item->uuid() && !container->presenter()->isLoading();
        }));
        return item;
    }

    QJsonObject stored(const QString &uuid)
    {
        // Held while the item is looked up and its data read, and released on return. An unknown
        // uuid gives an empty object, so the caller's comparison fails without a null being
        // followed.
        std::lock_guard locked(*store->database);
        const VHItemPtr item = store->database->itemWithUID(uuid);
        return item ? item->data() : QJsonObject();
    }

    // Saves through the view and returns the two arguments of saveFinished: whether it worked, and
    // the message.
    std::pair<bool, QString> saveAndWait()
    {
        // Connected before save() is called, so that the report cannot be missed however soon it
        // comes.
        QSignalSpy finished(container->presenter(), &VHDetailPresenter::saveFinished);
        EXPECT_TRUE(view->save());
        EXPECT_TRUE(waitFor([&] { return finished.count() == 1; }));
        // After a timeout there is no signal to read and first() on the empty list would be
        // invalid; the EXPECT above has already recorded the failure.
        if (finished.isEmpty())
            return { false, QString() };
        return { finished.first().at(0).toBool(), finished.first().at(1).toString() };
    }

    VHItemPtr notes;
    VHNoteView *view = nullptr;
};

TEST_F(NoteView, ShowsEditsAndSavesTheText)
{
    const VHItemPtr note
        = showNote(s("Wifi"), QJsonObject { { s("fields"), QJsonObject { { s("note"), s("code 1234") } } } });
    EXPECT_EQ(container->subView(), VHDetailView::SubView::Note);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->titleTextField()->text(), s("Wifi"));
    EXPECT_EQ(view->textView()->toPlainText(), s("code 1234"));
    EXPECT_TRUE(view->textView()->isReadOnly());
    // isHidden() looks at the button's own state, so the result does not depend on its parents
    // being on screen.
    EXPECT_FALSE(view->editButton()->isHidden());
    EXPECT_TRUE(view->saveButton()->isHidden());

    view->editButton()->click();
    EXPECT_TRUE(state.editing());
    EXPECT_FALSE(view->textView()->isReadOnly());
    EXPECT_TRUE(view->editButton()->isHidden());
    EXPECT_FALSE(view->saveButton()->isHidden());
    // Typing replaces the selection, so "code 1234" becomes "code 5678", and the insert then
    // continues at the cursor behind it. The title has no selection, so " home" is added to
    // "Wifi".
    view->textView()->selectAll();
    QTest::keyClicks(view->textView(), s("code 5678"));
    view->textView()->insertPlainText(s("\nguest net"));
    QTest::keyClicks(view->titleTextField(), s(" home"));
    EXPECT_TRUE(state.unsavedChanges());

    const auto [ok, message] = saveAndWait();
    EXPECT_TRUE(ok) << message.toStdString();
    EXPECT_FALSE(state.editing());
    EXPECT_FALSE(state.unsavedChanges());
    EXPECT_TRUE(view->textView()->isReadOnly());
    EXPECT_EQ(view->textView()->toPlainText(), s("code 5678\nguest net"));
    EXPECT_EQ(stored(note->uuid()).value(s("fields")).toObject().value(s("note")).toString(),
        s("code 5678\nguest net"));
    // Locked only after the last call of stored(), which takes the same lock itself.
    std::lock_guard locked(*store->database);
    EXPECT_EQ(store->database->itemWithUID(note->uuid())->title(), s("Wifi home"));
}

TEST_F(NoteView, ANewNoteOpensInEditModeWithItsTitleToType)
{
    VHItemPtr fresh = VHItem::itemWithTitle(s("Note"), VHItemTypeNote);
    fresh->setParentItem(notes);
    // The note is not in the store yet. Being marked as new has to be enough to open it in edit
    // mode, as the test never calls edit().
    fresh->setNewItem(true);
    // A widget has keyboard focus only in the active window, so without this the wait for
    // hasFocus() could run out.
    container->view()->activateWindow();
    container->changeItem(fresh);
    ASSERT_TRUE(waitFor([&] { return state.editing() && view->titleTextField()->hasFocus(); }));
    QTest::keyClicks(view->titleTextField(), s("Router"));
    EXPECT_EQ(view->titleTextField()->text(), s("Router")); // the proposed title was selected
    EXPECT_TRUE(state.unsavedChanges());
    EXPECT_TRUE(saveAndWait().first);
    std::lock_guard locked(*store->database);
    const VHItemPtr saved = store->database->itemWithUID(fresh->uuid());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title(), s("Router"));
    EXPECT_EQ(saved->dateCreated(), saved->dateModified());
}

TEST_F(NoteView, FailedSaveKeepsTheNoteInEditModeAndSaysWhy)
{
    const VHItemPtr note
        = showNote(s("Keys"), QJsonObject { { s("fields"), QJsonObject { { s("note"), s("old text") } } } });
    view->edit();
    view->textView()->setPlainText(s("new text"));
    std::pair<bool, QString> result;
    {
        // Caps files written by this process at 16 bytes, so the store's write really fails. The
        // wait belongs inside the block too, because the write may happen after save() has
        // returned; result is declared outside to outlive the limit.
        ScopedLimit noRoom(RLIMIT_FSIZE, 16);
        result = saveAndWait();
    }
    EXPECT_FALSE(result.first);
    EXPECT_TRUE(state.editing());
    EXPECT_TRUE(state.unsavedChanges());
    EXPECT_EQ(view->textView()->toPlainText(), s("new text")); // what was typed stays
    EXPECT_FALSE(view->errorLabel()->isHidden());
    EXPECT_TRUE(view->errorLabel()->text().contains(result.second))
        << view->errorLabel()->text().toStdString();
    // The failed write must leave the stored note as it was, while the view holds the newer text.
    EXPECT_EQ(stored(note->uuid()).value(s("fields")).toObject().value(s("note")).toString(), s("old text"));

    // With room again the same edit saves, and the message goes.
    EXPECT_TRUE(saveAndWait().first);
    // The second save needed no edit() and no typing, since the failed one left both the mode and
    // the text in place.
    EXPECT_TRUE(view->errorLabel()->isHidden());
    EXPECT_EQ(stored(note->uuid()).value(s("fields")).toObject().value(s("note")).toString(), s("new text"));
}

TEST_F(NoteView, AnOldNoteWithoutFieldsShowsItsTextAndSavesItIntoTheFields)
{
    // The text lies at the top level of the data, with no fields object around it.
    const VHItemPtr note = showNote(s("Old"), QJsonObject { { s("note"), s("from long ago") } });
    EXPECT_EQ(view->textView()->toPlainText(), s("from long ago"));
    view->edit();
    // Checked again because entering edit mode must not lose text found in the old place. Nothing
    // is typed before the save, so saving alone moves it into fields.
    EXPECT_EQ(view->textView()->toPlainText(), s("from long ago"));
    EXPECT_TRUE(saveAndWait().first);
    EXPECT_EQ(
        stored(note->uuid()).value(s("fields")).toObject().value(s("note")).toString(), s("from long ago"));
}

TEST_F(NoteView, TrashedNoteOffersRestoreOnlyAndFavouritesSaveAtOnce)
{
    const VHItemPtr note
        = showNote(s("Fav"), QJsonObject { { s("fields"), QJsonObject { { s("note"), s("x") } } } });
    view->favoriteButton()->click();
    ASSERT_TRUE(waitFor([&] {
        // Locked afresh for each try and released in between, so the write that the click started
        // can get its turn.
        std::lock_guard locked(*store->database);
        return store->database->itemWithUID(note->uuid())->dateFavorited() > 0;
    }));

    VHItemPtr trashed = VHItem::itemWithTitle(s("Gone"), VHItemTypeNote);
    trashed->setParentItem(notes);
    // A date other than 0 puts the note in the Trash; restoring it sets the date back to 0, which
    // the wait further down looks for.
    trashed->setDateTrashed(VHItem::now());
    ASSERT_TRUE(store->database->saveItem(trashed));
    // Selected while the favourite's write still reports back: the refresh
    // after that write must not bring the previous note back.
    EXPECT_FALSE(state.unsavedChanges());
    container->changeItem(trashed);
    // Setting a favourite is not an unsaved edit, so leaving the note must not raise a question.
    EXPECT_FALSE(container->question());
    // The uuid is awaited first: isLoading() alone could be false while the previous note is still
    // the current one.
    ASSERT_TRUE(waitFor([&] { return container->presenter()->uuid() == trashed->uuid(); }));
    ASSERT_TRUE(waitFor([&] { return !container->presenter()->isLoading(); }));
    EXPECT_FALSE(view->restoreButton()->isHidden());
    EXPECT_TRUE(view->editButton()->isHidden());
    EXPECT_FALSE(view->favoriteButton()->isEnabled());

    view->restoreButton()->click();
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard locked(*store->database);
        return store->database->itemWithUID(trashed->uuid())->dateTrashed() == 0;
    }));
    // A second wait, because the store can have the new date before the view has refreshed its
    // buttons.
    ASSERT_TRUE(waitFor([&] { return !view->editButton()->isHidden(); }));
    EXPECT_TRUE(view->restoreButton()->isHidden());
}

} // namespace
