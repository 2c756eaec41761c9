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

    // A fixed time, so that a run depends on its input only.
    VHManualClock clock;
    clock.setSecondsSinceReferenceDate(700000000.5);
    VH1PasswordImporter importer;
    importer.setLimits(limits);
    // mapData parses the records and maps them. The JSON parse and the mapping
    // are most of the cost of one input, so each record goes through them once
    // (mapRecord, the entry point for a single record, is the same mapper):
    // every record the splitter found is accounted for as an item, a record of
    // a type no mapper knows, or one that is not a JSON object.
    VHError error;
    const std::optional<VHImportResult> mapped = importer.mapData(bytes, &error);
    check(mapped.has_value() || !error.description.isEmpty());
    if (mapped) {
        check(mapped->items.size() + mapped->unknownRecords + mapped->skippedRecords == texts.size());
        for (const VHImportedItem &imported : mapped->items) {
            check(imported.item != nullptr);
            VHError jsonError;
            imported.item->toJSON(&jsonError);
        }
    }
    return 0;
}
