// Reads arbitrary bytes as an exchange archive (a zip file): every entry is
// checked, the item files parsed, and every accepted attachment body unpacked.
// Nothing may crash, hang or leak, and nothing may be written anywhere but in
// the folder the bodies are unpacked into, under the names the reader checked.
#include "VHKelvaArchiveReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

QTemporaryDir &work()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTemporaryDir &dir = work();
    check(dir.isValid());
    const QString archive = dir.filePath(QStringLiteral("input.klvexp"));
    const QString bodies = dir.filePath(QStringLiteral("bodies"));
    {
        QFile file(archive);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    QDir(bodies).removeRecursively();
    check(QDir().mkpath(bodies));

    // Small limits, so that the fuzzer reaches them with short inputs.
    VHKelvaArchiveReader::Limits limits;
    limits.maxItemFile = 64 * 1024;
    limits.maxBody = 256 * 1024;
    limits.maxEntries = 4096;
    limits.ratioFloor = 64 * 1024;
    limits.archiveFloor = 1024 * 1024;
    VHKelvaArchiveReader reader(limits);
    if (reader.open(archive)) {
        if (const std::optional<VHKelvaArchiveReader::Contents> contents = reader.read()) {
            int n = 0;
            for (const VHKelvaArchiveReader::Folder &folder : contents->folders) {
                for (const VHKelvaArchiveReader::Item &item : folder.items) {
                    check(item.item != nullptr);
                    for (const VHKelvaArchiveReader::Body &body : item.bodies) {
                        check(!body.name.isEmpty() && !body.name.contains(u'/'));
                        check(body.size <= limits.maxBody);
                        const QString target = bodies + QStringLiteral("/%1-").arg(n++) + body.name;
                        if (reader.extractBody(body, target))
                            check(QFileInfo(target).size() == qint64(body.size));
                    }
                }
            }
        }
    }
    // Only what was unpacked on purpose lies in the work folder.
    const QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    check(left.size() == 2);
    QDir(bodies).removeRecursively();
    return 0;
}
