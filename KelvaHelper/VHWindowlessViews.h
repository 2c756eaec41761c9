#pragma once

#include "VHInteractionViews.h"

#include <QtGlobal>

// The helper's interactions while it has no login chooser window: each ends at
// once without a result, so a request that needs the user is answered without
// items (a locked helper hands out nothing). The window takes its place.
class VHWindowlessViews final : public VHInteractionViews
{
public:
    VHWindowlessViews() = default;
    Q_DISABLE_COPY_MOVE(VHWindowlessViews)

    void open(const std::shared_ptr<VHInteraction> &interaction) override;
    void close(const std::shared_ptr<VHInteraction> &interaction) override;
};
