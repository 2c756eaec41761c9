#pragma once

#include <QMap>
#include <QString>
#include <QVariantMap>

#include <memory>

// One node matched by an XPath search (see XPathQuery.h for the dictionary).
class QVHppleElement final
{
public:
    explicit QVHppleElement(const QVariantMap &node, std::shared_ptr<const QVHppleElement> parent = {})
        : m_node(node), m_parent(std::move(parent))
    {
    }
    static QVHppleElement hppleElementWithNode(const QVariantMap &node) { return QVHppleElement(node); }

    const QVariantMap &node() const { return m_node; }
    // Null for the results of a search.
    std::shared_ptr<const QVHppleElement> parent() const { return m_parent; }

    QString tagName() const;
    QString content() const;

    // Attribute name to value; of an attribute given twice the later value wins.
    QMap<QString, QString> attributes() const;
    // The attribute's value, null when absent. HTML names are lower case.
    QString objectForKey(const QString &name) const;

private:
    QVariantMap m_node;
    std::shared_ptr<const QVHppleElement> m_parent;
};
