// The package's config.data from arbitrary bytes: read as the encrypted file
// itself, or taken as the text inside it (encrypted here with the config key,
// so that the JSON reading and the key manager see every kind of content).
// Nothing may crash, hang or leak, and the key manager keeps no master key
// from what it refuses.
#include "FuzzCheck.h"
#include "VHConfigFile.h"
#include "VHCrypto.h"
#include "VHDataCrypto.h"
#include "VHJson.h"

#include <QJsonObject>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    std::optional<QJsonObject> configuration;
    if (data[0] & 1) {
        const std::optional<QByteArray> file = VHDataCrypto::AES256Encrypt(rest, VHConfigFile::configKey());
        fuzzCheck(file.has_value());
        configuration = VHConfigFile::decode(*file);
        // Encrypting first changes nothing about what the text says.
        fuzzCheck(configuration.has_value() == VHJson::parseObject(rest).has_value());
    } else {
        configuration = VHConfigFile::decode(rest);
    }
    if (!configuration)
        return 0;
    VHConfigFile::isComplete(*configuration);

    // A recorded count of derivation rounds is honoured up to millions; a fuzzer
    // cannot wait for that, and the count's own checks run before it.
    QJsonObject assets = *configuration;
    const QJsonValue rounds = assets.value(QStringLiteral("keyDerivationRounds"));
    if (rounds.isDouble() && rounds.toDouble() > 16)
        assets.insert(QStringLiteral("keyDerivationRounds"), 16);
    static VHCrypto crypto;
    VHError error;
    // A refusal leaves no master key behind (there was none before).
    if (crypto.setPassword(QStringLiteral("fuzz"), assets, &error))
        crypto.clearMasterKey();
    else
        fuzzCheck(!crypto.hasMasterKey());
    return 0;
}
