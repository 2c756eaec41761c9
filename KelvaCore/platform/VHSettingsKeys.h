#pragma once

#include <QString>

// The keys of the user defaults of both programs (Defaults). The main program
// forwards the storage settings and the shared preferences to the helper over
// the link, keyed by these same names, and the helper stores them under them:
// a key spelled differently at one end would be a setting that silently never
// arrives, so every key lives here once.
namespace VHSettingsKeys {

// Storage: where the package lives (VHStorageSettings reads and writes them).
inline const QString StorageType = QStringLiteral("StorageType"); // VHDatabaseStorageType code
inline const QString StorageURL = QStringLiteral("StorageURL");   // the chosen folder (chosen-folder storage only)
inline const QString UbiquityIdentityToken = QStringLiteral("UbiquityIdentityToken");

// Shared preferences: the main program forwards them, the helper acts on them.
inline const QString AutoLockEnabled = QStringLiteral("AutoLockEnabled");
inline const QString AutoLockTimeout = QStringLiteral("AutoLockTimeout"); // minutes
inline const QString LockWhenScreenSaverActivated = QStringLiteral("LockWhenScreenSaverActivated");
inline const QString ItemViewSorting = QStringLiteral("ItemViewSorting");
inline const QString ItemViewSortingDescending = QStringLiteral("ItemViewSortingDescending");
inline const QString AutomaticallyAskToSavePasswords = QStringLiteral("AutomaticallyAskToSavePasswords");
inline const QString ShortcutKeyAutoLogin = QStringLiteral("ShortcutKeyAutoLogin"); // MASShortcut data
inline const QString AutomaticBackups = QStringLiteral("AutomaticBackups");

// The helper's own.
inline const QString BackupLimit = QStringLiteral("BackupLimit");
inline const QString WebloginAutoSaveFolder = QStringLiteral("WebloginAutoSaveFolder"); // folder uuid for saved logins

// The main program's own.
// A storage move in progress (VHStorageMoveJournal), until it is over.
inline const QString StorageMove = QStringLiteral("StorageMove");
// The folders exports are being written into (VHExportJournal), until each ends.
inline const QString PendingExports = QStringLiteral("PendingExports");
inline const QString ConcealPasswords = QStringLiteral("ConcealPasswords");
inline const QString EnableKelvaHelper = QStringLiteral("EnableKelvaHelper");
inline const QString LockWhenInactive = QStringLiteral("LockWhenInactive");
inline const QString ClipboardAutoClearEnabled = QStringLiteral("ClipboardAutoClearEnabled");
inline const QString ClipboardAutoClearTimeout = QStringLiteral("ClipboardAutoClearTimeout"); // seconds
inline const QString SelectedPreference = QStringLiteral("SelectedPreference");
inline const QString SelectedSidebarItem = QStringLiteral("SelectedSidebarItem");
inline const QString SelectedItem = QStringLiteral("SelectedItem");
// The attachment view's sort order, one pair for the file list, one for the
// picture browser; never registered, so they read 0 (the stored order) at first.
inline const QString FileViewSorting = QStringLiteral("FileViewSorting");
inline const QString FileViewSortingDescending = QStringLiteral("FileViewSortingDescending");
inline const QString ImageViewSorting = QStringLiteral("ImageViewSorting");
inline const QString ImageViewSortingDescending = QStringLiteral("ImageViewSortingDescending");
inline const QString NewsletterSubscribed = QStringLiteral("NewsletterSubscribed");
inline const QString PasswordGeneratorLength = QStringLiteral("PasswordGeneratorLength");
inline const QString PasswordGeneratorDigits = QStringLiteral("PasswordGeneratorDigits");
inline const QString PasswordGeneratorPunctuations = QStringLiteral("PasswordGeneratorPunctuations");
inline const QString PasswordGeneratorUppercase = QStringLiteral("PasswordGeneratorUppercase");
inline const QString PasswordGeneratorUppercaseWeight = QStringLiteral("PasswordGeneratorUppercaseWeight");
inline const QString PasswordGeneratorLowercaseWeight = QStringLiteral("PasswordGeneratorLowercaseWeight");
inline const QString PasswordGeneratorDigitsWeight = QStringLiteral("PasswordGeneratorDigitsWeight");
inline const QString PasswordGeneratorSymbolsWeight = QStringLiteral("PasswordGeneratorSymbolsWeight");
inline const QString PasswordGeneratorPronounceable = QStringLiteral("PasswordGeneratorPronounceable");
inline const QString PasswordGeneratorCustomWeight = QStringLiteral("PasswordGeneratorCustomWeight");
inline const QString PasswordGeneratorCustomCharacters = QStringLiteral("PasswordGeneratorCustomCharacters");
inline const QString PasswordGeneratorSeparator = QStringLiteral("PasswordGeneratorSeparator");
inline const QString PasswordGeneratorCase = QStringLiteral("PasswordGeneratorCase");
inline const QString SUEnableAutomaticChecks = QStringLiteral("SUEnableAutomaticChecks");
inline const QString SUAutomaticallyUpdate = QStringLiteral("SUAutomaticallyUpdate");

} // namespace VHSettingsKeys
