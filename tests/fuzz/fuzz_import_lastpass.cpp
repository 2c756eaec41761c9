// Reads arbitrary bytes as a LastPass CSV export: the CSV reader, then the
// mapping of its rows to items. Nothing may crash, hang or take memory beyond
// the import limits, and every row the reader gives maps to at most one item.
#include "VHClock.h"
#include "VHImportLimits.h"
#include "VHLastPassCsv.h"
#include "VHLastPassImporter.h"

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
    // Small limits, so that the fuzzer reaches them with short inputs.
    VHImportLimits limits;
    limits.maxFileBytes = 64 * 1024;
    limits.maxRecordLength = 2048;
    limits.maxFieldLength = 512;

    VHError error;
    const std::optional<VHLastPassCsv::Records> records = VHLastPassCsv::parse(bytes, &error, limits);
    check(records.has_value() || !error.description.isEmpty());
    if (records) {
        for (const QStringList &record : *records) {
            qsizetype length = 0;
            for (const QString &field : record) {
                check(field.size() <= limits.maxFieldLength);
                length += field.size();
            }
            check(length <= limits.maxRecordLength);
        }
    }

    // A fixed time, so that a run depends on its input only.
    const VHManualClock clock((700000000 + VHReferenceDateOffset) * 1000);
    VHLastPassImporter importer;
    importer.setLimits(limits);
    // mapData is parse followed by mapRecords: the rows parsed above are mapped
    // as they are, rather than parsing the same bytes a second time.
    if (records) {
        const VHImportResult mapped = importer.mapRecords(*records);
        check(mapped.items.size() <= records->size());
        for (const VHImportedItem &imported : mapped.items) {
            check(imported.item != nullptr);
            VHError jsonError;
            imported.item->toJSON(&jsonError);
        }
    }
    return 0;
}
