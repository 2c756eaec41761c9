/*
 * Records addresses instead of opening them; a refused URL emits refused(), while an invalid edit
 * address only returns false.
 */
#include "VHFakeUrlOpener.h"

bool VHFakeUrlOpener::openUrl(const QUrl &url)
{
    if (!isOpenable(url)) {
        Q_EMIT refused(url);
        return false;
    }
    opened.append(url);
    return true;
}

bool VHFakeUrlOpener::openEditAddress(const QString &uuid)
{
    const QUrl address = editAddress(uuid);
    if (!address.isValid())
        return false;
    opened.append(address);
    return true;
}
