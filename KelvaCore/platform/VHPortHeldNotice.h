#pragma once

#include <QString>

// What both programs tell the user when another account of the computer holds
// the port browser extensions connect to: the helper as a desktop notification,
// Kelva in its window.
class VHPortHeldNotice final
{
public:
    VHPortHeldNotice() = delete;

    static QString title();
    static QString text(const QString &userName);
};
