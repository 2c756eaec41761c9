#pragma once

#include "VHCancellation.h"

#include <QJsonObject>

#include <memory>
#include <optional>

// The application side of the browser-extension endpoint. VHHttpServer calls it
// once per request, on a thread of its own handler pool, never on the GUI thread.
class VHHttpRequestHandler
{
public:
    virtual ~VHHttpRequestHandler() = default;

    // `request` is the parsed body, or empty when the body was not a JSON object.
    // Answers a JSON object whose integer "resultCode" becomes the HTTP status;
    // its other entries form the answer's body. May block (a long poll, the
    // user's choice in a window); `clientGone` is cancelled when the client
    // disconnects or the server stops, and a blocking handler ends then.
    virtual QJsonObject handleRequest(const std::optional<QJsonObject> &request,
                                      const std::shared_ptr<VHCancellation> &clientGone)
        = 0;

    // The answer to a request that needs no waiting at all, given now on the
    // server's I/O thread, which spares it the hand-over to a handler thread;
    // nothing when the request may wait for anything (a window, a poll, an
    // index to build), which then goes to handleRequest() as usual. Must be
    // quick and must never block; it may be called from any thread.
    virtual std::optional<QJsonObject> answerAtOnce(const QJsonObject &request) { return std::nullopt; }
};
