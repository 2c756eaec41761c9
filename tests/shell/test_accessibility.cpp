// The main window as a screen reader meets it: through the accessibility
// interfaces Qt's bridge hands to the accessibility bus, not through the widgets.
#include "AccessibleTree.h"
#include "TestEnvironment.h"
#include "VHBroadcasterWindow.h"
#include "support/ShellFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QString password = QStringLiteral("correct horse battery");

} // namespace

TEST(Accessibility, EveryControlHasARoleANameAndItsValue)
{
    // The set-up assistant's screens, then the lock screen and the panes.
    {
        ShellFixture f;
        auto window = f.makeWindow();
        window->showWindow();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window->isSetupViewShown(); }));
        const QStringList missing = AccessibleTree::faults(window->window());
        EXPECT_TRUE(missing.isEmpty()) << missing.join(u"\n").toStdString();
    }
    ShellFixture f;
    const QString folder = freshShellFolder(QStringLiteral("a11y"));
    f.createDatabase(folder, password);
    f.useFolder(folder);
    auto window = f.makeWindow();
    window->showWindow();
    ASSERT_TRUE(f.unlock(*window, password));
    const QStringList missing = AccessibleTree::faults(window->window());
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u"\n").toStdString();
    for (const QString &list : { QStringLiteral("Folders"), QStringLiteral("Items") })
        EXPECT_NE(AccessibleTree::find(window->window(), QAccessible::List, list), nullptr) << list.toStdString();
}

TEST(Accessibility, TheLockButtonIsInTheTreeWorksFromThereAndIsReachedWithTab)
{
    ShellFixture f;
    const QString folder = freshShellFolder(QStringLiteral("a11y-lock"));
    f.createDatabase(folder, password);
    f.useFolder(folder);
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
