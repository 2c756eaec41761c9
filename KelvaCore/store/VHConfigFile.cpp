/*
 * Turns the package's configuration object into encrypted JSON bytes and back, and tests whether a
 * package has a usable config file. checkDatabaseAtURL joins the parts: read, decode, then look
 * for the required entries.
 */
#include "VHConfigFile.h"

#include "VHDataCrypto.h"
#include "VHJson.h"
#include "VHPackagePaths.h"

#include <QFile>
#include <QJsonDocument>

// encode and decode must use the same key; with another one, config files already written could no
// longer be decoded.
QByteArray VHConfigFile::configKey()
{
    return QByteArrayLiteral("6432540996487708");
}

std::optional<QByteArray> VHConfigFile::encode(const QJsonObject &configuration, VHError *error)
{
    const QByteArray json = QJsonDocument(configuration).toJson(QJsonDocument::Indented);
    return VHDataCrypto::AES256Encrypt(json, configKey(), error);
}

std::optional<QJsonObject> VHConfigFile::decode(const QByteArray &bytes, VHError *error)
{
    const std::optional<QByteArray> json = VHDataCrypto::AES256Decrypt(bytes, configKey(), error);
    if (!json)
        return std::nullopt;
    return VHJson::parseObject(*json, error);
}

// Tests presence only: a missing or null entry fails, while an empty string or 0 passes.
bool VHConfigFile::isComplete(const QJsonObject &configuration)
{
    for (const char *key : {"databaseVersion", "masterKey", "masterKeyHash", "keyDerivationRounds", "salt"}) {
        const QJsonValue value = configuration.value(QLatin1StringView(key));
        if (value.isUndefined() || value.isNull())
            return false;
    }
    return true;
}

bool VHConfigFile::checkDatabaseAtURL(const QString &package)
{
    QFile file(VHPackagePaths::configFile(package));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A config file is a few hundred bytes; anything far larger is not one.
    const QByteArray bytes = file.read(1 << 20);
    // No error is passed on, so an unreadable, undecodable or incomplete file all give the same
    // false.
    const std::optional<QJsonObject> configuration = decode(bytes);
    return configuration && isComplete(*configuration);
}
