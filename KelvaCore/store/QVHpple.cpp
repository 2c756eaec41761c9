/*
 * Runs an XPath query over the held bytes and wraps each resulting node map in an element, keeping
 * their order.
 */
#include "QVHpple.h"

#include "XPathQuery.h"

QList<QVHppleElement> QVHpple::searchWithXPathQuery(const QString &query) const
{
    QList<QVHppleElement> elements;
    const QVariantList nodes = PerformHTMLXPathQuery(m_data, query);
    elements.reserve(nodes.size());
    for (const QVariant &node : nodes)
        elements.append(QVHppleElement::hppleElementWithNode(node.toMap()));
    return elements;
}
