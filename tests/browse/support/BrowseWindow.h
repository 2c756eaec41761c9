#pragma once

#include "FolderOfType.h"
#include "GenerousWait.h"
#include "ShellFixture.h"
#include "TestEnvironment.h"
#include "VHBroadcasterWindow.h"
#include "VHDetailView.h"
#include "VHItemView.h"
#include "VHSidebarView.h"

#include <QListView>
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

