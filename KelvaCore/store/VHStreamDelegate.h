#pragma once

#include "VHError.h"
#include "VHItem.h"

#include <QtGlobal>

class VHDatabase;

// How the store reports the encryption or decryption of attachment bodies.
// Every callback answers whether to go on (true) or stop (false). Callbacks come
// on the thread that runs the stream; a delegate that updates views hops to the
// GUI thread itself. `database` is the store that runs the stream (null for a
// stream run without one).
class VHStreamDelegate
{
public:
    virtual ~VHStreamDelegate() = default;

    // After each 128 KiB chunk, with the number of input bytes of that chunk only
    // (less than a full chunk, or 0, for the last one). False ends the stream
    // after this chunk: the output is then incomplete and is not kept.
    virtual bool progressOfItem(VHDatabase *database, const VHItemPtr &item, quint64 progress) = 0;
    // Once, when the stream of this attachment ended with an error. Its answer is not used.
    virtual bool failedToEncryptItem(VHDatabase *database, const VHItemPtr &item, const VHError &error) = 0;
    // Once per attachment, always last, success or not. False stops the batch.
    virtual bool finishedEncryptingItem(VHDatabase *database, const VHItemPtr &item) = 0;
    // Never sent by the store; for implementers that start work of their own.
    virtual bool didStartEncryptingItem(VHDatabase *, const VHItemPtr &) { return true; }
};
