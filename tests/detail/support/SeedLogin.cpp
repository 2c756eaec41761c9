/*
 * Stores a web login and later brings a window to the point where it shows one. seedLogin() fills
 * in the two uuids that openWindowOnLogin() selects by, so it runs first, on the same folder and
 * password. A failed ASSERT leaves only the helper, so a caller that must not go on has to check
 * for fatal failures.
 */
#include "SeedLogin.h"

#include "FolderOfType.h"
#include "ShellFixture.h"
#include "StoreTestSupport.h"
#include "VHDetailPresenter.h"
#include "VHDetailView.h"
#include "VHItemView.h"
#include "VHSidebarView.h"
#include "VHTypes.h"
#include "VHWindow.h"

#include <gtest/gtest.h>

void seedLogin(const QString &folder, const QString &password, const QString &title, const QJsonObject &fields,
               SeededLogin &seeded)
{
    TestStore seed(folder);
    seed.database->setPassword(password);
    ASSERT_TRUE(seed.waitForState(VHDatabaseStateLoaded));
    const VHItemPtr logins = folderOfType(*seed.database, VHFolderTypeWebLogins);
    ASSERT_TRUE(logins);
    VHItemPtr login = VHItem::itemWithTitle(title, VHItemTypeWebLogin);
    login->setParentItem(logins);
    for (auto field = fields.constBegin(); field != fields.constEnd(); ++field)
        login->setField(field.key(), field.value());
    ASSERT_TRUE(seed.database->saveItem(login));
    // Reached only after a successful save; after an earlier failure `seeded` is unchanged.
    seeded = {logins->uuid(), login->uuid()};
}

void openWindowOnLogin(ShellFixture &f, const QString &folder, const QString &password, const SeededLogin &login,
                       std::unique_ptr<VHWindow> &window)
{
    f.useFolder(folder);
    window = f.makeWindow();
    window->showWindow();
    ASSERT_TRUE(f.unlock(*window, password));
    window->sidebarView()->selectItemWithUID(login.folderUuid);
    window->itemView()->selectItemWithUID(login.itemUuid);
    const VHDetailPresenter *shown = window->detailView()->presenter();
    // The uuid alone is not enough, as the presenter may name the item while still loading it.
    ASSERT_TRUE(waitFor([&] { return shown->uuid() == login.itemUuid && !shown->isLoading(); }));
}
