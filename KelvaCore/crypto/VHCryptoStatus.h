#pragma once

#include "VHError.h"

#include <QString>

// Status codes of cipher failures. They keep the numbers that stored error logs
// and callers already know: negative, -4300 to -4305.
namespace VHCryptoStatus {
inline constexpr qint32 Success = 0;
inline constexpr qint32 ParamError = -4300; // bad argument (unsupported key, output too small)
inline constexpr qint32 BufferTooSmall = -4301; // caller's output buffer is too small
inline constexpr qint32 MemoryFailure = -4302; // allocation failed
inline constexpr qint32 AlignmentError = -4303; // cipher text length is not a multiple of 16
inline constexpr qint32 DecodeError = -4304; // bad padding: wrong key, truncated or damaged bytes
inline constexpr qint32 Unimplemented = -4305; // the cipher is not available in this OpenSSL

// The error object for a failed cipher call: domain "CommonCryptoErrorDomain",
// the status as code and "Failed to decrypt data (<status>)" as description
// (the same text for encryption and decryption).
VHError error(qint32 status);

// The failure reason for the six statuses above; a null string for any other.
QString failureReason(qint32 status);
} // namespace VHCryptoStatus
