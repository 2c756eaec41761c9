#pragma once

#include <QAccessible>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// A window as a screen reader meets it: through the accessibility interfaces
// that Qt's bridge hands to the accessibility bus, not through the widgets.
namespace AccessibleTree {

// Every node below the window's own, the window's first.
QList<QAccessibleInterface *> nodes(QWidget *window);

// What a screen reader could not tell the user, one line per node: the window
// exposed as a nameless pane (a "filler") instead of a window or dialog; a
// control (anything that takes the focus, a list, a list item, a button...) with
// no role or no name; a control that holds a value (a combo box, a spin box, a
// slider, a hot-key field...) that does not expose it; a check box (or a cell
// that shows one) that tells only its on state, not being checkable; a text
// control without a text interface. Separators, and nodes hidden with their
// window's content, are left out.
QStringList faults(QWidget *window);

// The first node with the role and the name, or null.
QAccessibleInterface *find(QWidget *window, QAccessible::Role role, const QString &name);

// "objectName ClassName (role N)", for messages.
QString describe(QAccessibleInterface *node);

} // namespace AccessibleTree
