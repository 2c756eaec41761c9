#pragma once

#include "FolderOfType.h"
#include "GenerousWait.h"
#include "ShellFixture.h"
#include "TestEnvironment.h"
#include "VHBroadcasterWindow.h"
#include "VHDetailPresenter.h"
#include "VHDetailView.h"
#include "VHItemView.h"
#include "VHSidebarView.h"

#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

// The real main window on a fresh database, unlocked and done animating.
struct OpenWindow
{
    static QString password() { return QStringLiteral("correct horse battery"); }

    OpenWindow()
    {
        folder = freshShellFolder(QStringLiteral("browse"));
        f.createDatabase(folder, password());
        f.useFolder(folder);
        window = f.makeWindow();
        window->showWindow();
        EXPECT_TRUE(f.unlock(*window, password()));
        // The end of the unlock animation gives the item list the focus.
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !window->isAnimating(); }, TestEnvironment::GenerousWaitMs));
    }

    VHItemPtr folderOfType(qint64 type) { return ::folderOfType(*f.store, type); }
    // A copy of the record of `uuid` as the store holds it now; null when it holds none.
    VHItemPtr stored(const QString &uuid)
    {
        std::lock_guard locked(*f.store);
        const VHItemPtr found = f.store->itemWithUID(uuid);
        return found ? found->copy() : nullptr;
    }
    // The uuid of the folder the store holds the record of `uuid` in; empty when none.
    QString parentOf(const QString &uuid)
    {
        std::lock_guard locked(*f.store);
        const VHItemPtr live = f.store->itemWithUID(uuid);
        return live && live->parentItem() ? live->parentItem()->uuid() : QString();
    }
    // Saves `item`, made in a folder of the store, and selects it in that
    // folder; true once the detail pane has loaded it.
    bool showSaved(const VHItemPtr &item)
    {
        if (!f.store->saveItem(item))
            return false;
        window->databaseUpdated();
        window->sidebarView()->selectItemWithUID(item->parentItem()->uuid());
        window->itemView()->selectItemWithUID(item->uuid());
        VHDetailView *detail = window->detailView();
        return TestEnvironment::waitUntil(
            [&] { return detail->presenter()->uuid() == item->uuid() && !detail->presenter()->isLoading(); });
    }

    QListView *folders() { return window->sidebarView()->tableView(); }
    QListView *items() { return window->itemView()->tableView(); }
    QString shownInDetail()
    {
        const VHItemPtr shown = window->detailView()->item();
        return shown ? shown->uuid() : QString();
    }
    // The question open on the window, once it shows; null when none comes.
    QMessageBox *openQuestion()
    {
        QMessageBox *open = nullptr;
        TestEnvironment::waitUntil([&] {
            for (QMessageBox *box : window->window()->findChildren<QMessageBox *>()) {
                if (box->isVisible())
                    open = box;
            }
            return open != nullptr;
        });
        return open;
    }

    ShellFixture f;
    QString folder; // the database's
    std::unique_ptr<VHWindow> window;
};

// The menu that popped up (a context menu, a chooser), once it shows; null when none comes.
inline QMenu *openPopup()
{
    QMenu *menu = nullptr;
    TestEnvironment::waitUntil([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu != nullptr;
    });
    return menu;
}
