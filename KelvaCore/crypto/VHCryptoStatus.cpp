/*
 * Turns numeric cipher statuses into error objects and translatable texts. error() accepts any
 * number and gives the same wording for each, while failureReason() knows only the named failures
 * and has no text for others, Success included. Both look their texts up in the "VHDataCrypto"
 * translation context.
 */
#include "VHCryptoStatus.h"

#include <QCoreApplication>

namespace VHCryptoStatus {

VHError error(qint32 status)
{
    // The number goes in after translation, so a translated text must keep its %1.
    return VHError::crypto(
        status, QCoreApplication::translate("VHDataCrypto", "Failed to decrypt data (%1)").arg(status));
}

QString failureReason(qint32 status)
{
    switch (status) {
    case ParamError:
        return QCoreApplication::translate(
            "VHDataCrypto", "Illegal parameter supplied to encryption/decryption algorithm");
    case BufferTooSmall:
        return QCoreApplication::translate(
            "VHDataCrypto", "Insufficient buffer provided for specified operation");
    case MemoryFailure:
        return QCoreApplication::translate("VHDataCrypto", "Failed to allocate memory");
    case AlignmentError:
        return QCoreApplication::translate(
            "VHDataCrypto", "Input size to encryption algorithm was not aligned correctly");
    case DecodeError:
        return QCoreApplication::translate("VHDataCrypto", "Input data did not decode or decrypt correctly");
    case Unimplemented:
        return QCoreApplication::translate(
            "VHDataCrypto", "Function not implemented for the current algorithm");
    default:
        return {};
    }
}

} // namespace VHCryptoStatus
