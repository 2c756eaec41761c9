/*
 * Numbers each copy from a counter that clear() leaves alone, so an old number does not match a
 * later copy; 0 means no copy is held.
 */
#include "VHFakeClipboard.h"

quint64 VHFakeClipboard::setText(const QString &value, Content content)
{
    text = value;
    secret = content == Content::Secret;
    return m_current = ++m_last;
}

bool VHFakeClipboard::holdsCopy(quint64 copy) const
{
    return copy != 0 && copy == m_current;
}

void VHFakeClipboard::clear()
{
    text.clear();
    secret = false;
    m_current = 0;
}

void VHFakeClipboard::copyElsewhere(const QString &value)
{
    text = value;
    secret = false;
    m_current = 0;
}
