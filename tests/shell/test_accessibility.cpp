// The main window as a screen reader meets it: through the accessibility
// interfaces Qt's bridge hands to the accessibility bus, not through the widgets.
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

void collect(QAccessibleInterface *node, QList<QAccessibleInterface *> &out)
{
    if (!node)
        return;
    out.append(node);
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), out);
}

QList<QAccessibleInterface *> tree(QWidget *window)
{
    QList<QAccessibleInterface *> all;
    collect(QAccessible::queryAccessibleInterface(window), all);
    return all;
}

QString describe(QAccessibleInterface *node)
{
    const QObject *object = node->object();
    return QStringLiteral("%1 (role %2)")
        .arg(object ? object->objectName() + u' ' + QString::fromLatin1(object->metaObject()->className())
                    : QStringLiteral("?"))
        .arg(static_cast<int>(node->role()));
}

// The controls a user can focus, and the lists, that a screen reader could only
// announce by their role.
QStringList unnamed(QWidget *window)
{
    QStringList found;
    for (QAccessibleInterface *node : tree(window)) {
        const bool control = node->state().focusable || node->role() == QAccessible::List;
        if (control && node->text(QAccessible::Name).trimmed().isEmpty())
            found.append(describe(node));
    }
    return found;
}

QAccessibleInterface *findByName(QWidget *window, QAccessible::Role role, const QString &name)
{
    for (QAccessibleInterface *node : tree(window)) {
        if (node->role() == role && node->text(QAccessible::Name) == name)
            return node;
    }
    return nullptr;
}

} // namespace

TEST(Accessibility, EveryFocusableControlAndListHasAName)
{
    // The set-up assistant's screens, then the lock screen and the panes.
    {
        ShellFixture f;
        auto window = f.makeWindow();
        window->showWindow();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window->isSetupViewShown(); }));
        const QStringList missing = unnamed(window->window());
        EXPECT_TRUE(missing.isEmpty()) << missing.join(u", ").toStdString();
    }
    ShellFixture f;
    const QString folder = freshShellFolder(QStringLiteral("a11y"));
    f.createDatabase(folder, password);
    f.useFolder(folder);
    auto window = f.makeWindow();
    window->showWindow();
    ASSERT_TRUE(f.unlock(*window, password));
    const QStringList missing = unnamed(window->window());
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u", ").toStdString();
    for (const QString &list : { QStringLiteral("Folders"), QStringLiteral("Items") })
        EXPECT_NE(findByName(window->window(), QAccessible::List, list), nullptr) << list.toStdString();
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
        = findByName(window->window(), QAccessible::PushButton, QStringLiteral("Lock"));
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
