#include "SeedLogin.h"

#include "FolderOfType.h"
#include "StoreTestSupport.h"
#include "VHTypes.h"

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
    seeded = {logins->uuid(), login->uuid()};
}
