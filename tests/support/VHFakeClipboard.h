#pragma once

#include "VHClipboard.h"

#include <QString>

// A clipboard in memory that another program can write to (copyElsewhere).
class VHFakeClipboard final : public VHClipboard
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHFakeClipboard)

public:
    using VHClipboard::VHClipboard;

    quint64 setText(const QString &value, Content content) override;
    bool holdsCopy(quint64 copy) const override;
    void clear() override;
    // Another program copies `value`: no copy of ours is held any more.
    void copyElsewhere(const QString &value);

    QString text;
    bool secret = false;

private:
    quint64 m_last = 0;
    quint64 m_current = 0;
};
