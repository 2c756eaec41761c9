#pragma once

#include "VHNotifier.h"

#include <QList>
#include <QPair>
#include <QString>

// A notifier that keeps what would have been shown, as (title, text).
class VHFakeNotifier final : public VHNotifier
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHFakeNotifier)

public:
    using VHNotifier::VHNotifier;

    void notify(const QString &title, const QString &text) override;

    QList<QPair<QString, QString>> notices;
};
