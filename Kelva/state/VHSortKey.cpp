/*
 * Accepts a stored number only if it names a key; 5, say, matches no case and gives None.
 */
#include "VHSortKey.h"

VHSortKey vhSortKeyFromStored(qint64 stored)
{
    switch (VHSortKey(stored)) {
    case VHSortKey::Title:
    case VHSortKey::DateCreated:
    case VHSortKey::DateModified:
    case VHSortKey::Size:
        return VHSortKey(stored);
    case VHSortKey::None:
        break;
    }
    return VHSortKey::None;
}
