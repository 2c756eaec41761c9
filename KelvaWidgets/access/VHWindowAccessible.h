#pragma once

#include <QAccessibleWidget>

// A top-level window built on a plain QWidget (the preferences, the helper's
// window) as assistive technology should see it: a window, or a dialog when it
// is a dialog or tool window, named by its accessible name or else its title.
// Without this, Qt exposes such a window as a nameless pane (a "filler").
class VHWindowAccessible final : public QAccessibleWidget
{
public:
    explicit VHWindowAccessible(QWidget *window);

    // Installs the factory once per process, with those of combo boxes
    // (VHComboBoxAccessible) and line edits (VHLineEditAccessible); windows
    // that need it call it when they are made, the programs at start.
    static void install();
    static QAccessibleInterface *factory(const QString &className, QObject *object);
};
