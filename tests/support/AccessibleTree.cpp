/*
 * Walks a window's accessibility interfaces and reports what they fail to tell. nodes() flattens
 * the tree with collect(), parents before children, and both faults() and find() work on that
 * list. faults() checks the first node as the window and the others as controls, using the role
 * helpers to choose which checks apply and describe() to word each message. The interfaces are
 * borrowed from Qt, so nothing here deletes them, and a list should not be kept after the window
 * changes.
 */
#include "AccessibleTree.h"

#include <QComboBox>
#include <QWidget>

namespace {

void collect(QAccessibleInterface *node, QList<QAccessibleInterface *> &out)
{
    // A null or invalid node is dropped together with everything below it. Appending before the
    // children are visited is what puts the window first.
    if (!node || !node->isValid())
        return;
    out.append(node);
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), out);
}

// Roles that count as controls even when the node does not take the focus; faults() adds every
// focusable node to these.
bool isControlRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::HotkeyField:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::TreeItem:
    case QAccessible::PageTab:
    case QAccessible::PageTabList:
    case QAccessible::Link:
    case QAccessible::ProgressBar:
        return true;
    default:
        return false;
    }
}

bool holdsValue(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ProgressBar:
    case QAccessible::HotkeyField:
        return true;
    default:
        return false;
    }
}

// A combo box with no entries shows nothing, so it has no value to tell.
bool showsNothing(QAccessibleInterface *node)
{
    // The cast gives null for a node without an object or with another kind of widget, so only a
    // real, empty QComboBox is excused.
    const auto *combo = qobject_cast<const QComboBox *>(node->object());
    return combo && combo->count() == 0;
}

} // namespace

namespace AccessibleTree {

QList<QAccessibleInterface *> nodes(QWidget *window)
{
    QList<QAccessibleInterface *> all;
    collect(QAccessible::queryAccessibleInterface(window), all);
    return all;
}

QString describe(QAccessibleInterface *node)
{
    // Not every node has a QObject of its own. With one, the result reads like "okButton
    // QPushButton (role 2b)", the role in hexadecimal; without one, the node goes by its
    // accessible name and its parent's object name, or "?" if that is missing too.
    const QObject *object = node->object();
    const QString who = object ? object->objectName() + u' ' + QString::fromLatin1(object->metaObject()->className())
                               : QStringLiteral("\"%1\" in %2")
                                     .arg(node->text(QAccessible::Name),
                                          node->parent() && node->parent()->object()
                                              ? node->parent()->object()->objectName()
                                              : QStringLiteral("?"));
    return QStringLiteral("%1 (role %2)").arg(who).arg(int(node->role()), 0, 16);
}

QStringList faults(QWidget *window)
{
    QStringList found;
    const QList<QAccessibleInterface *> all = nodes(window);
    // Empty when the window gave no valid interface; returning here keeps first() below from
    // running on an empty list.
    if (all.isEmpty())
        return {QStringLiteral("the window has no accessibility interface")};
    QAccessibleInterface *top = all.first();
    if (top->role() != QAccessible::Window && top->role() != QAccessible::Dialog
        && top->role() != QAccessible::AlertMessage)
        found.append(describe(top) + QStringLiteral(": a window that is not exposed as a window or dialog"));
    if (top->text(QAccessible::Name).trimmed().isEmpty())
        found.append(describe(top) + QStringLiteral(": a window without a name"));
    for (QAccessibleInterface *node : all) {
        const QAccessible::Role role = node->role();
        const QAccessible::State state = node->state();
        // The window was already checked above, under rules of its own.
        if (role == QAccessible::Separator || node == top || state.invisible)
            continue;
        // A combo box's own drop-down list goes by the combo box's name.
        if (role == QAccessible::List && node->parent() && node->parent()->role() == QAccessible::ComboBox)
            continue;
        // Either sign is enough. The focus test matters for the next check: none of the roles it
        // complains about is in isControlRole(), so only focusable nodes can reach it.
        const bool control = state.focusable || isControlRole(role);
        if (!control)
            continue;
        if (role == QAccessible::NoRole || role == QAccessible::Client || role == QAccessible::Pane)
            found.append(describe(node) + QStringLiteral(": a control without a role of its own"));
        // The checks do not exclude one another, so one node can add several lines.
        if (node->text(QAccessible::Name).trimmed().isEmpty())
            found.append(describe(node) + QStringLiteral(": a control without a name"));
        if (holdsValue(role) && !showsNothing(node)) {
            const QAccessibleValueInterface *value = node->valueInterface();
            // Either way of telling the value will do: a text, or a value interface with a valid
            // current value. A progress bar with an empty text but a current value of 40 passes.
            if (node->text(QAccessible::Value).isEmpty() && !(value && value->currentValue().isValid()))
                found.append(describe(node) + QStringLiteral(": a control that does not tell its value"));
        }
        // Also covers nodes of other roles, such as a focusable table cell that reports itself
        // checked.
        if ((role == QAccessible::CheckBox || state.checked) && !state.checkable)
            found.append(describe(node)
                + QStringLiteral(": a check box that tells its on state but not its off state"));
        if ((role == QAccessible::EditableText || role == QAccessible::HotkeyField) && !node->textInterface())
            found.append(describe(node) + QStringLiteral(": a text control whose text cannot be read"));
    }
    return found;
}

QAccessibleInterface *find(QWidget *window, QAccessible::Role role, const QString &name)
{
    for (QAccessibleInterface *node : nodes(window)) {
        // The name must match exactly, without trimming. With duplicates the one met first wins, a
        // parent before its children.
        if (node->role() == role && node->text(QAccessible::Name) == name)
            return node;
    }
    return nullptr;
}

} // namespace AccessibleTree
