// Decodes arbitrary bytes as a keyed archive, and as an item's archive. Nothing
// may crash, hang or leak; what decodes encodes to bytes that decode to the
// same encoding again, and an item read from an archive survives its own
// archive.
#include "FuzzCheck.h"
#include "VHArchive.h"
#include "VHItem.h"

#include <QCborMap>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    VHArchiveLimits limits;
    limits.maxDepth = 16;
    limits.maxElements = 4096;
    const std::optional<QCborValue> value = VHArchive::decode(bytes, limits);
    if (value) {
        const QByteArray encoded = VHArchive::encode(*value);
        const std::optional<QCborValue> again = VHArchive::decode(encoded, limits);
        fuzzCheck(again.has_value() && VHArchive::encode(*again) == encoded);

        if (value->isMap()) {
            const QCborMap map = value->toMap();
            for (const char *key : {"title", "type", "uuid", "data", "children"}) {
                const QString name = QString::fromLatin1(key);
                VHArchive::integer(map, name);
                VHArchive::boolean(map, name);
                VHArchive::string(map, name);
            }
        }
        if (const VHItemPtr item = VHItem::fromArchive(*value)) {
            const VHItemPtr copy = VHItem::fromArchiveData(item->archiveData());
            fuzzCheck(copy != nullptr);
            fuzzCheck(copy->archiveData() == item->archiveData());
            item->toDictionary();
            item->toJSON();
        }
    }
    // The bounded item path reads the raw bytes itself.
    VHItem::fromArchiveData(bytes);
    return 0;
}
