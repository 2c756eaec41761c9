/*
 * Finishes each interaction as it opens, which leaves close nothing to undo.
 */
#include "VHWindowlessViews.h"

#include "VHInteraction.h"

void VHWindowlessViews::open(const std::shared_ptr<VHInteraction> &interaction)
{
    interaction->finish();
}

void VHWindowlessViews::close(const std::shared_ptr<VHInteraction> &)
{
}
