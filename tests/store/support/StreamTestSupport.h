#pragma once

#include "VHStreamDelegate.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A stream delegate that records every callback and answers as told.
class RecordingDelegate final : public VHStreamDelegate
{
public:
    bool progressOfItem(VHDatabase *, const VHItemPtr &, quint64 progress) override;
    bool failedToEncryptItem(VHDatabase *, const VHItemPtr &, const VHError &error) override;
    bool finishedEncryptingItem(VHDatabase *, const VHItemPtr &item) override;

    QList<quint64> progress;
    QList<VHError> failures;
    QStringList finished; // uuids
    int stopAtProgress = -1;   // answer false to this report (0-based), -1 never
    bool finishAnswer = true;
};

// Deterministic bytes of the given size.
QByteArray patternBytes(qint64 size, quint32 seed = 1);
// Writes a file (folders must exist); false on failure.
bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
