// Reads arbitrary bytes as a 1pif export: the record splitter, the JSON of each
// record and the mappers of every record type. Nothing may crash, hang or take
// memory beyond the import limits.
#include "VH1PasswordImporter.h"
#include "VH1PifReader.h"
#include "VHClock.h"
#include "VHImportLimits.h"

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    VHImportLimits limits;
    limits.maxFileBytes = 64 * 1024;
    limits.maxRecordLength = 4096;
    limits.maxFieldLength = 1024;

    const QList<QByteArrayView> texts = VH1PifReader::splitRecords(bytes);
    for (QByteArrayView text : texts) {
        check(text.size() <= bytes.size());
        check(text.data() >= bytes.data() && text.data() + text.size() <= bytes.data() + bytes.size());
    }

    VHError error;
    const std::optional<VH1PifReader::Records> parsed = VH1PifReader::parse(bytes, &error, limits);
    check(parsed.has_value() || !error.description.isEmpty());

    // A fixed time, so that a run depends on its input only.
    VHManualClock clock;
    clock.setSecondsSinceReferenceDate(700000000.5);
    VH1PasswordImporter importer;
    importer.setLimits(limits);
    const std::optional<VHImportResult> mapped = importer.mapData(bytes, &error);
    check(mapped.has_value() == parsed.has_value());
    if (mapped) {
        check(mapped->items.size() + mapped->unknownRecords == parsed->records.size());
        for (const VHImportedItem &imported : mapped->items) {
            check(imported.item != nullptr);
            VHError jsonError;
            imported.item->toJSON(&jsonError);
        }
        // Every record on its own, as the mappers see them.
        for (const QJsonObject &record : parsed->records)
            importer.mapRecord(record);
    }
    return 0;
}
