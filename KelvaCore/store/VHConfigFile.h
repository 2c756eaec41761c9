#pragma once

#include "VHError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The package's "default/config.data": a pretty-printed JSON object with
// "databaseVersion" (1) and the four encryption assets ("salt",
// "keyDerivationRounds", "masterKeyHash", "masterKey"), encrypted whole with
// AES-CBC (zero IV, PKCS#7) under the fixed 16-byte config key, which the
// cipher's key rule extends with eight zero bytes to AES-192. No header, no IV,
// no checksum: packages made on other platforms carry exactly these bytes.
class VHConfigFile final
{
public:
    VHConfigFile() = delete;

    static QByteArray configKey(); // the 16 ASCII bytes "6432540996487708"
    static constexpr int databaseVersion = 1;

    // The encrypted bytes of `configuration`.
    [[nodiscard]] static std::optional<QByteArray> encode(const QJsonObject &configuration,
                                                          VHError *error = nullptr);
    // The configuration in `bytes`; an error when they do not decrypt or do not
    // hold a JSON object.
    [[nodiscard]] static std::optional<QJsonObject> decode(const QByteArray &bytes, VHError *error = nullptr);

    // True when all five keys are present.
    static bool isComplete(const QJsonObject &configuration);

    // Whether a readable database lies at `package`: its config.data decrypts to
    // a complete configuration. Reads the file directly; never reports why not.
    static bool checkDatabaseAtURL(const QString &package);
};
