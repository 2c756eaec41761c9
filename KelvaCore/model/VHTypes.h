#pragma once

#include <QtGlobal>

// Every VHItem is told apart by its integer type: folders have codes 1 to 999,
// the catalogue's item types 1001 and above, and attachments (the children of
// photo albums and folders of files) 0. These codes are stored in item files and
// exchange archives, so they never change.

// Folder types. 501 and 502 are stored special folders; 503 marks the sidebar's
// transient row of search results, which is never stored.
enum VHFolderType : qint64 {
    VHFolderTypeWebLogins = 1,
    VHFolderTypeAccounts = 2,
    VHFolderTypeWallet = 3,
    VHFolderTypeNotes = 4,
    VHFolderTypePictures = 5,
    VHFolderTypeDocuments = 8,
    VHFolderTypeOther = 9,
    VHFolderTypeTrash = 501,
    VHFolderTypeFavorites = 502,
    VHFolderTypeSearchResults = 503,
};

// Item types of the catalogue (VHItemDescriptor).
enum VHItemType : qint64 {
    VHItemTypeWebLogin = 1001,
    VHItemTypeGenericAccount = 2001,
    VHItemTypeEmailAccount = 2020,
    VHItemTypeServerAccount = 2030,
    VHItemTypeDatabaseAccount = 2050,
    VHItemTypeInstantMessenger = 2320,
    VHItemTypeCreditCard = 3001,
    VHItemTypeBankAccount = 3002,
    VHItemTypeDriversLicense = 3003,
    VHItemTypeGenericMembership = 3004,
    VHItemTypePassport = 3005,
    VHItemTypeIdentity = 4001,
    VHItemTypeNote = 5001,
    VHItemTypeSoftwareLicense = 7001,
    VHItemTypeVehicle = 7002,
    VHItemTypeGenericSerialNumber = 7010,
    VHItemTypeAccessCode = 7011,
    VHItemTypeSocialSecurityNumber = 7012,
    VHItemTypeImages = 8001,
    VHItemTypeFolder = 9001,
};

// Row types of catalogue rows (VHRowDescriptor) and of the detail pane's rows
// (VHRowItem). AutoLoginLink and Spacer are made by the detail pane only.
enum VHRowType : qint64 {
    VHRowTypeText = 20,
    VHRowTypeNumber = 21,
    VHRowTypeConcealed = 30,
    VHRowTypeCode = 31,
    VHRowTypePassword = 40,
    VHRowTypePopUp = 50,
    VHRowTypeCheckbox = 60,
    VHRowTypeDate = 70,
    VHRowTypeMonthYear = 71,
    VHRowTypeURL = 80,
    VHRowTypePhone = 100,
    VHRowTypeEmail = 110,
    VHRowTypeAddress = 120,
    VHRowTypeNote = 200,
    VHRowTypeAutoLoginLink = 1001,
    VHRowTypeGroupHeader = 10001,
    VHRowTypeSpacer = 10003,
};

// A folder is an item whose type code lies from 1 to 999.
constexpr bool vhIsFolderType(qint64 type)
{
    return type >= 1 && type <= 999;
}

// A folder that takes items of its own: not Trash, Favorites or the search
// row, which show items that belong to other folders. Only such a folder is
// renamed, deleted, dragged, exported or gets new items.
constexpr bool vhIsItemFolderType(qint64 type)
{
    return vhIsFolderType(type) && type != VHFolderTypeTrash && type != VHFolderTypeFavorites
           && type != VHFolderTypeSearchResults;
}
