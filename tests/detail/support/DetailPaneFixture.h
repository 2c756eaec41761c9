#pragma once

#include "FolderOfType.h"
#include "PaneServices.h"
#include "StoreTestSupport.h"
#include "VHBrowseState.h"
#include "VHDetailView.h"

#include <QSize>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

class Defaults;
class VHPreviewCache;

// The detail pane without a window, as its tests make it: a store in a fresh
// folder with its default database, settings of their own, the pane's
// services, the browse state, and the pane, shown. A test's fixture derives
// from it and calls openPane() in its SetUp().
class DetailPaneFixture : public ::testing::Test
{
protected:
    struct Setup
    {
        QString password = QStringLiteral("pw");
        QSize size = {700, 700};
        // Settings with the program's defaults registered, as the program has
        // them, rather than empty ones.
        bool programDefaults = false;
    };
    // Makes all of it in folders named after `name`.
    void openPane(const QString &name, const Setup &setup);
    void openPane(const QString &name) { openPane(name, Setup()); }
    // Makes the pane afresh in place of the one there is, with the site icons
    // of `icons`, or of a cache of its own when null.
    void remakePane(VHPreviewCache *icons = nullptr);
    VHItemPtr folder(qint64 type) const { return folderOfType(*store->database, type); }

    std::unique_ptr<TestStore> store;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<PaneServices> shell;
    VHBrowseState state;
    std::unique_ptr<VHDetailView> container;

private:
    QSize m_size;
};
