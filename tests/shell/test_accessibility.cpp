// The main window as a screen reader meets it: through the accessibility
// interfaces Qt's bridge hands to the accessibility bus, not through the widgets.
#include "AccessibleEvents.h"
#include "AccessibleTree.h"
#include "FolderOfType.h"
#include "TestEnvironment.h"
#include "VHBroadcasterWindow.h"
#include "VHDetailView.h"
#include "VHFilePresenter.h"
#include "VHFileView.h"
#include "VHItemView.h"
#include "VHLockController.h"
#include "VHSetupView.h"
#include "VHSidebarView.h"
#include "VHTypes.h"
#include "support/ShellFixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QString password = QStringLiteral("correct horse battery");

} // namespace

// Every screen of the set-up assistant, walked with its own buttons.
TEST(Accessibility, EveryScreenOfTheSetupAssistantReadsWell)
{
    ShellFixture f;
    auto window = f.makeWindow();
    window->showWindow();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window->isSetupViewShown(); }));
    VHSetupView *setup = window->setupView();
    const auto reach = [&](const char *screen) {
        return TestEnvironment::waitUntil([&] {
            return !setup->animating() && setup->currentView()
                && setup->currentView()->objectName() == QLatin1String(screen);
        });
    };
    const auto click
        = [&](const char *button) { setup->findChild<QAbstractButton *>(QLatin1String(button))->click(); };
    const struct
    {
        const char *screen;
        const char *next; // how the walk goes on from there
    } screens[] = {
        { "initialView", "initialNextButton" },
        { "storageView", "storageNextButton" },
        { "passwordView", "passwordNextButton" },
        { "kelvaHelperView", "helperNextButton" },
        { "subscribeView", nullptr },
    };
    for (const auto &screen : screens) {
        SCOPED_TRACE(screen.screen);
        ASSERT_TRUE(reach(screen.screen));
        const QStringList missing = AccessibleTree::faults(window->window());
        EXPECT_TRUE(missing.isEmpty()) << missing.join(u"\n").toStdString();
        if (QLatin1String(screen.screen) == QLatin1String("passwordView")) {
            setup->findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(password);
            setup->findChild<QLineEdit *>(QStringLiteral("verifyField"))->setText(password);
        }
        if (screen.next)
            click(screen.next);
    }
}

// Each screen of the set-up assistant is heard as it comes: its heading, said
// once, and its first control, which has the keyboard. The fields the screen
// clears as it comes say nothing of their caret while they do not have the
// keyboard: a screen reader took that for the focus, and the password screen
// then came in silence.
TEST(Accessibility, EachScreenOfTheSetupAssistantIsHeardAsItComes)
{
    // Before the window, so that what the programs put between the widgets and
    // the bus stands in front of this recorder.
    AccessibleEvents events;
    ShellFixture f;
    auto window = f.makeWindow();
    window->showWindow();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window->isSetupViewShown(); }));
    VHSetupView *setup = window->setupView();
    const struct
    {
        const char *screen;
        const char *heading;
        const char *focused; // the control that has the keyboard
        const char *next;
    } screens[] = {
        { "initialView", "welcome to Kelva", "initialNewDatabase", "initialNextButton" },
        { "storageView", "cloud synchronization", "storageLocal", "storageNextButton" },
        { "passwordView", "set up the master password", "passwordField", "passwordNextButton" },
        { "kelvaHelperView", "enable browser extensions", "helperEnabled", "helperNextButton" },
        { "subscribeView", "subscribe to our newsletter", "emailTextfield", nullptr },
    };
    for (const auto &screen : screens) {
        SCOPED_TRACE(screen.screen);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            return !setup->animating() && setup->currentView()
                && setup->currentView()->objectName() == QLatin1String(screen.screen);
        }));
        QCoreApplication::processEvents();
        EXPECT_EQ(events.announced().join(u" | ").toStdString(), screen.heading);
        QStringList focusedObjects;
        QStringList caretsMoved;
        for (const AccessibleEvents::Event &e : events.events()) {
            if (e.type == QAccessible::Focus)
                focusedObjects.append(e.objectName);
            if (e.type == QAccessible::TextCaretMoved && e.objectName != QLatin1String(screen.focused))
                caretsMoved.append(e.objectName);
        }
        // Where the keyboard went on its way there (the window's start) is no
        // matter; nothing else of the screen before may have had it.
        ASSERT_FALSE(focusedObjects.isEmpty());
        EXPECT_EQ(focusedObjects.constLast().toStdString(), screen.focused);
        EXPECT_FALSE(focusedObjects.contains(QStringLiteral("passwordBackButton")));
        EXPECT_EQ(caretsMoved.join(u" | ").toStdString(), "") << "carets of fields without the keyboard";
        if (QLatin1String(screen.screen) == QLatin1String("passwordView")) {
            setup->findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(password);
            setup->findChild<QLineEdit *>(QStringLiteral("verifyField"))->setText(password);
        }
        events.clear();
        if (screen.next)
            setup->findChild<QAbstractButton *>(QLatin1String(screen.next))->click();
    }
}

TEST(Accessibility, EveryControlHasARoleANameAndItsValue)
{
    ShellFixture f;
    f.useNewDatabase(QStringLiteral("a11y"), password);
    auto window = f.makeWindow();
    window->showWindow();
    ASSERT_TRUE(f.unlock(*window, password));
    const QStringList missing = AccessibleTree::faults(window->window());
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u"\n").toStdString();
    for (const QString &list : { QStringLiteral("Folders"), QStringLiteral("Items") })
        EXPECT_NE(AccessibleTree::find(window->window(), QAccessible::List, list), nullptr) << list.toStdString();
}

TEST(Accessibility, TheLockScreenAfterAWrongPasswordReadsWell)
{
    ShellFixture f;
    f.useNewDatabase(QStringLiteral("a11y-wrong"), password);
    auto window = f.makeWindow();
    window->showWindow();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return f.store->state() == VHDatabaseStateLocked; }));
    lockPassword(*window)->setText(QStringLiteral("wrong"));
    window->login();
    ASSERT_TRUE(
        TestEnvironment::waitUntil([&] { return window->lockController()->wrongPasswordCounter() == 1; }));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return lockPassword(*window)->isEnabled(); }));
    const QStringList missing = AccessibleTree::faults(window->window());
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u"\n").toStdString();
}

// An album with a picture, and each editor a title or name is renamed in: the
// item's in the list, the folder's in the sidebar, the picture's under it, and
// a custom field's label in the detail pane.
TEST(Accessibility, AnAlbumAndTheRenameEditorsReadWell)
{
    ShellFixture f;
    const QString folder = f.useNewDatabase(QStringLiteral("a11y-album"), password);
    auto window = f.makeWindow();
    window->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
    ASSERT_TRUE(f.unlock(*window, password));
    window->finishAnimation();
    const VHItemPtr pictures = folderOfType(*f.store, VHFolderTypePictures);
    VHItemPtr album = VHItem::itemWithTitle(QStringLiteral("Holiday"), VHItemTypeImages);
    album->setParentItem(pictures);
    ASSERT_TRUE(f.store->saveItems({ album }));
    window->databaseUpdated();
    window->sidebarView()->selectItemWithUID(pictures->uuid());
    window->itemView()->selectItemWithUID(album->uuid());
    VHDetailView *detail = window->detailView();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        return detail->fileView() && !detail->fileView()->presenter()->isLoading()
            && detail->fileView()->presenter()->itemUuid() == album->uuid();
    }));
    VHFileView *files = detail->fileView();
    const QString picture = folder + QStringLiteral("/beach.png");
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(picture));
    }
    files->addURLs({ picture });
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return !files->presenter()->isTransferring() && files->presenter()->rows().size() == 1; }));
    const auto walk = [&](const char *what) {
        SCOPED_TRACE(what);
        const QStringList missing = AccessibleTree::faults(window->window());
        EXPECT_TRUE(missing.isEmpty()) << missing.join(u"\n").toStdString();
    };
    const auto editorOpen = [&](const char *name) {
        return TestEnvironment::waitUntil([&] {
            const QWidget *focus = QApplication::focusWidget();
            return focus && focus->objectName() == QLatin1String(name);
        });
    };
    walk("the album");
    QListView *browser = files->imageBrowser();
    browser->setFocus(Qt::TabFocusReason);
    QTest::keyClick(browser, Qt::Key_Home);
    QTest::keyClick(browser, Qt::Key_F2);
    ASSERT_TRUE(editorOpen("attachmentNameEditor"));
    walk("a picture's name being edited");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

    QListView *items = window->itemView()->tableView();
    items->setFocus(Qt::TabFocusReason);
    window->itemView()->renamer().editTitle(album->uuid());
    ASSERT_TRUE(editorOpen("itemTitleEditor"));
    walk("an item's title being edited");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

    window->sidebarView()->editTitle(pictures->uuid());
    ASSERT_TRUE(editorOpen("folderTitleEditor"));
    walk("a folder's title being edited");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
}

TEST(Accessibility, TheLockButtonIsInTheTreeWorksFromThereAndIsReachedWithTab)
{
    ShellFixture f;
    f.useNewDatabase(QStringLiteral("a11y-lock"), password);
    auto window = f.makeWindow();
    window->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
    ASSERT_TRUE(f.unlock(*window, password));
    window->finishAnimation();

    // Found and pressed the way an assistive technology does it.
    QAccessibleInterface *lock
        = AccessibleTree::find(window->window(), QAccessible::PushButton, QStringLiteral("Lock"));
    ASSERT_NE(lock, nullptr);
    EXPECT_FALSE(lock->state().invisible);
    EXPECT_FALSE(lock->state().disabled);
    EXPECT_TRUE(lock->state().focusable);
    auto *button = qobject_cast<QWidget *>(lock->object());
    ASSERT_NE(button, nullptr);
    ASSERT_NE(lock->actionInterface(), nullptr);
    const QRect content = window->window()->centralWidget()->geometry();
    lock->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window->isLocked(); }));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(button->isVisible());
    // The bar keeps its height without the button: the lock screen covers the
    // panes exactly, nothing jumps.
    QApplication::processEvents();
    EXPECT_EQ(window->window()->centralWidget()->geometry(), content);

    // From the item list, Tab comes round to the button.
    ASSERT_TRUE(f.unlock(*window, password));
    window->finishAnimation();
    auto *list = window->window()->findChild<QWidget *>(QStringLiteral("itemList"));
    ASSERT_NE(list, nullptr);
    list->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), list);
    const auto focusable = window->window()->findChildren<QWidget *>();
    bool reached = false;
    for (qsizetype i = 0; i < focusable.size() && !reached; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached = QApplication::focusWidget() == button;
    }
    EXPECT_TRUE(reached);
}
