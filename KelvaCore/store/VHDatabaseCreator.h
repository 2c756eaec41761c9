#pragma once

#include "VHError.h"
#include "VHPresenterProxy.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

class VHCrypto;
class VHItemTable;
class VHPresenterDelegate;

// Makes a new database package: a config holding new encryption assets for the
// password, and the nine default folders.
//
// A package that exists is refused, unless it is to be replaced: then the new
// one is made whole under a hidden name and swapped in (VHPackageSwap), so a
// crash at any instant leaves the old package or the new one; the old one is
// removed only after the swap. On failure, only what this call laid down is
// removed again.
//
// Runs with the store's lock held; the folders it writes enter `items`, and the
// key manager is armed with the new master key.
class VHDatabaseCreator final
{
public:
    struct Made
    {
        std::shared_ptr<VHPresenterProxy> proxy; // presenting the new package
        QJsonObject configuration;               // its encryption assets
    };

    VHDatabaseCreator(VHCrypto &crypto, VHItemTable &items, VHPresenterDelegate *delegate,
                      const VHPresenterProxy::Options &options);
    VHDatabaseCreator(const VHDatabaseCreator &) = delete;
    VHDatabaseCreator &operator=(const VHDatabaseCreator &) = delete;

    enum class Existing { Refuse, Replace };
    std::optional<Made> create(const QString &password, const QString &package, Existing existing, VHError *error);

private:
    std::optional<QByteArray> createConfig(const QString &password, QJsonObject *assets, VHError *error);
    std::shared_ptr<VHPresenterProxy> present(const QString &package);

    VHCrypto &m_crypto;
    VHItemTable &m_items;
    VHPresenterDelegate *m_delegate;
    VHPresenterProxy::Options m_options;
};
