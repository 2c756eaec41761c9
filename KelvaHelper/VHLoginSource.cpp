/*
 * Indexes the direct children gathered in one walk; no folders are passed, so itemByUuid() finds
 * none.
 */
#include "VHLoginSource.h"

#include "VHLoginIndex.h"

std::shared_ptr<const VHLoginIndex> VHLoginSource::loginIndex() const
{
    VHItemList children;
    forEachFolderChild([&](const VHItemPtr &child) { children.append(child); });
    return std::make_shared<const VHLoginIndex>(VHItemList(), children);
}
