// Feeds arbitrary bytes, in arbitrary pieces, to the decoder of the frames that
// travel between the two programs. Nothing may crash, hang or leak, a decoder
// that failed stays failed, and every message it gives encodes to a frame that
// decodes to a message with the very same encoding.
#include "FuzzCheck.h"
#include "VHIpcCodec.h"

#include <cstddef>
#include <cstdint>

namespace {

void roundTrip(const VHIpcMessage &message)
{
    const QByteArray frame = VHIpcCodec::encode(message);
    VHIpcCodec again;
    again.append(frame);
    const std::optional<VHIpcMessage> decoded = again.next();
    fuzzCheck(decoded.has_value() && !again.failed());
    fuzzCheck(VHIpcCodec::encode(*decoded) == frame);
    fuzzCheck(!again.next().has_value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the size of the pieces the rest arrives in.
    const qsizetype piece = data[0] % 64 + 1;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const qsizetype length = qsizetype(size - 1);
    VHIpcCodec codec;
    for (qsizetype at = 0; at < length; at += piece) {
        codec.append(QByteArray(bytes + at, std::min(piece, length - at)));
        while (const std::optional<VHIpcMessage> message = codec.next())
            roundTrip(*message);
        if (codec.failed()) {
            codec.append(QByteArray("\0\0\0\1\xa0", 5));
            fuzzCheck(!codec.next().has_value() && codec.failed());
            break;
        }
    }
    return 0;
}
