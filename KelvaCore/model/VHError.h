#pragma once

#include <QString>

#include <cerrno>

// An error object in the system's convention: a domain, a code and a short text
// for people. Operations that can fail return a result plus one of these.
struct VHError
{
    QString domain;      // "NSPOSIXErrorDomain", "CommonCryptoErrorDomain", "VHDatabase", ...
    qint64 code = 0;     // errno for POSIX errors, the crypto status for cipher errors
    QString description; // short, for people ("Read error")

    bool isNull() const { return domain.isEmpty() && code == 0 && description.isEmpty(); }

    static VHError posix(int err, const QString &description)
    {
        return {QStringLiteral("NSPOSIXErrorDomain"), err, description};
    }
    static VHError crypto(qint64 status, const QString &description)
    {
        return {QStringLiteral("CommonCryptoErrorDomain"), status, description};
    }
    QString toString() const
    {
        return QStringLiteral("%1 (%2 %3)").arg(description, domain).arg(code);
    }
};

inline void vhSetError(VHError *out, const VHError &error)
{
    if (out)
        *out = error;
}
