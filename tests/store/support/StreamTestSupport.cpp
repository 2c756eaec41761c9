/*
 * Records what a stream reports to its delegate, makes repeatable test bytes, and reads and writes
 * whole files.
 */
#include "StreamTestSupport.h"

#include <QFile>

bool RecordingDelegate::progressOfItem(VHDatabase *, const VHItemPtr &, quint64 bytes)
{
    progress.append(bytes);
    // The report just added has index size - 1, so stopAtProgress 0 refuses the first report and
    // accepts later ones.
    return stopAtProgress < 0 || progress.size() - 1 != stopAtProgress;
}

bool RecordingDelegate::failedToEncryptItem(VHDatabase *, const VHItemPtr &, const VHError &error)
{
    failures.append(error);
    return true;
}

bool RecordingDelegate::finishedEncryptingItem(VHDatabase *, const VHItemPtr &item)
{
    finished.append(item ? item->uuid() : QString());
    return finishAnswer;
}

QByteArray patternBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = seed * 2654435761u + 1;
    for (qint64 i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps at 32 bits, as this generator needs. The top byte is taken
        // because the low bits repeat in short cycles.
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
