/*
 * Reads a node's name, content and attributes from its map on demand and caches nothing; a missing
 * key gives an empty result.
 */
#include "QVHppleElement.h"

#include "XPathQuery.h"

#include <QVariantList>

QString QVHppleElement::tagName() const
{
    return m_node.value(QVHppleNodeNameKey).toString();
}

QString QVHppleElement::content() const
{
    return m_node.value(QVHppleNodeContentKey).toString();
}

QMap<QString, QString> QVHppleElement::attributes() const
{
    QMap<QString, QString> result;
    const QVariantList list = m_node.value(QVHppleNodeAttributeArrayKey).toList();
    for (const QVariant &entry : list) {
        const QVariantMap attribute = entry.toMap();
        const QVariant name = attribute.value(QVHppleNodeAttributeNameKey);
        const QVariant value = attribute.value(QVHppleNodeContentKey);
        // An entry lacking its name or its value is skipped, not stored as empty.
        if (name.isValid() && value.isValid())
            result.insert(name.toString(), value.toString());
    }
    return result;
}

QString QVHppleElement::objectForKey(const QString &name) const
{
    // Builds the whole map on each call, so call attributes() once to read several.
    return attributes().value(name);
}
