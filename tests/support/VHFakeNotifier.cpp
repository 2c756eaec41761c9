/*
 * Appends each notice in call order and shows nothing.
 */
#include "VHFakeNotifier.h"

void VHFakeNotifier::notify(const QString &title, const QString &text)
{
    notices.append({title, text});
}
