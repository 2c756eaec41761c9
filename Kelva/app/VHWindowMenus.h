#pragma once

#include "VHSortKey.h"

#include <QObject>

class QAction;
class QMenu;
class QMenuBar;

// The main window's menus: File (Import, Export, Export as Folder, Lock, Quit),
// Edit (Find, Preferences), Item (Edit Item, Save Item, New Item, Rename, Move to
// Trash, Move To, Restore, Empty Trash, Reveal/Conceal Passwords), View (Sort By: the
// item list's sort key and direction, checked as they are) and Help, with their shortcuts. Which commands are enabled follows
// the window's state whenever it changes (apply()), not only when a menu opens:
// the shortcut of a disabled action cannot fire, and an assistive technology
// reads the state an action has now. The window connects the actions to its
// commands. GUI thread only.
class VHWindowMenus final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHWindowMenus)

public:
    enum class Command {
        Export,
        ExportAsFolder,
        Lock,
        Quit,
        Find,
        Preferences,
        EditItem,
        SaveItem,
        ToggleConcealPasswords,
        NewItem,
        Rename,
        MoveToTrash,
        RestoreItem,
        EmptyTrash,
        Help,
        CheckForUpdates,
        SortByTitle,
        SortByDateCreated,
        SortByDateModified,
        SortAscending,
        SortDescending,
        Count // not a command
    };

    // What the enabling depends on.
    struct State
    {
        bool locked = true;
        bool assistantShown = false;
        bool editing = false; // the detail pane is in edit mode
        bool hasItem = false; // the detail pane shows an item
        bool itemTrashed = false; // ...and it is in the Trash
        bool concealPasswords = true;
        bool exchangeAvailable = false; // there is an import and export driver
        // The item list's commands apply (VHItemView's can... answers).
        bool canAddItem = false;
        // A title can be edited in place: the selected item's or, with the
        // folder list focused, the selected folder's.
        bool canRename = false;
        bool canMoveToTrash = false;
        bool canMoveItems = false; // the selected items can go to another folder

        bool canRestore = false;
        bool canEmptyTrash = false;
        // The item list's order.
        VHSortKey sorting = VHSortKey::Title;
        bool sortDescending = false;

        bool operator==(const State &) const = default;
    };

    // Adds the menus to `bar`.
    explicit VHWindowMenus(QMenuBar *bar, QObject *parent = nullptr);

    QAction *action(Command command) const;
    // Filled afresh by whoever answers importMenuAboutToShow(); its entries are
    // enabled with import and export.
    QMenu *importMenu() const { return m_importMenu; }
    // Item ▸ Move To: filled afresh by whoever answers moveToMenuAboutToShow().
    QMenu *moveToMenu() const { return m_moveToMenu; }

    void apply(const State &state);
    const State &state() const { return m_state; }

Q_SIGNALS:
    // The import menu opens: fill it now (the state is applied to the entries afterwards).
    void importMenuAboutToShow(QMenu *menu);
    // Item ▸ Move To opens: fill it now.
    void moveToMenuAboutToShow(QMenu *menu);

private:
    QAction *add(
        QMenu *menu, Command command, const QString &name, const QString &text, const QKeySequence &keys);

    QMenu *m_importMenu;
    QMenu *m_moveToMenu;
    QList<QAction *> m_actions; // by Command
    State m_state;
};
