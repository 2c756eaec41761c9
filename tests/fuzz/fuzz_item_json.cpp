// Reads arbitrary bytes as an item file's JSON, and as the dictionary a browser
// extension or importer hands over. Nothing may crash, hang or leak, and an item
// that was read writes JSON that reads back to the same JSON.
#include "FuzzCheck.h"
#include "VHItem.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const VHItemPtr item = VHItem::fromJSON(bytes)) {
        VHError error;
        const QByteArray json = item->toJSON(&error);
        const VHItemPtr again = VHItem::fromJSON(json);
        fuzzCheck(again != nullptr);
        fuzzCheck(again->toJSON() == json);
        item->toDictionary();
        item->field(QStringLiteral("url"));
        item->field(QStringLiteral("password"));
        const VHItemPtr copy = item->copy();
        fuzzCheck(copy->toJSON() == json);
    }
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isObject()) {
        const VHItemPtr item = VHItem::itemWithTitle(QStringLiteral("fuzz"), 1001);
        item->updateFromDictionary(document.object());
        QJsonObject dictionary = item->toDictionary();
        const VHItemPtr again = VHItem::itemWithTitle(QString(), 0);
        again->updateFromDictionary(dictionary);
        // Everything but the uuid, which a dictionary never changes.
        QJsonObject readBack = again->toDictionary();
        dictionary.remove(QStringLiteral("uuid"));
        readBack.remove(QStringLiteral("uuid"));
        fuzzCheck(readBack == dictionary);
    }
    return 0;
}
