/*
 * Builds the main window's menu bar and keeps its entries in step with a state handed in from
 * outside. The constructor creates the actions once, and add() files each under its Command, so
 * that action() finds it again without a search. From then on apply() alone sets what is enabled,
 * shown, ticked or renamed, out of the State it is given. It also keeps that State, because the
 * import menu is filled as it opens and its new entries need the same rules applied again.
 * Triggering an action does nothing in here: a caller connects to what action() returns.
 */
#include "VHWindowMenus.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include <tuple>

// The table has one slot per Command, with Count as its size, and each slot is null until add()
// fills it. The last line of the constructor runs apply(), which dereferences many of these slots,
// so a new command has to be added before that point. The menus and their actions belong to the
// bar, so apply() may only be called while the bar exists.
VHWindowMenus::VHWindowMenus(QMenuBar *bar, QObject *parent)
    : QObject(parent)
    , m_actions(static_cast<qsizetype>(Command::Count), nullptr)
{
    QMenu *file = bar->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    m_importMenu = file->addMenu(tr("Import"));
    m_importMenu->setObjectName(QStringLiteral("importMenu"));
    add(file, Command::Export, QStringLiteral("exportAction"), tr("Export…"), {});
    add(file, Command::ExportAsFolder, QStringLiteral("exportFolderAction"), tr("Export as Folder…"), {});
    file->addSeparator();
    // Locking is the program's, not this window's: its shortcut works from every
    // window of the program that has the keyboard (the preferences, a preview),
    // unless a modal dialog holds it.
    add(file, Command::Lock, QStringLiteral("lockAction"), tr("Lock"), QKeySequence(Qt::CTRL | Qt::Key_L))
        ->setShortcutContext(Qt::ApplicationShortcut);
    file->addSeparator();
    // Ctrl+Q on every desktop: some platform themes give the standard Quit no key.
    add(file, Command::Quit, QStringLiteral("quitAction"), tr("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu *edit = bar->addMenu(tr("&Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    add(edit, Command::Find, QStringLiteral("findAction"), tr("Find"), QKeySequence::Find);
    edit->addSeparator();
    add(edit, Command::Preferences, QStringLiteral("preferencesAction"), tr("Preferences…"),
        QKeySequence(Qt::CTRL | Qt::Key_Comma));

    QMenu *item = bar->addMenu(tr("&Item"));
    item->setObjectName(QStringLiteral("itemMenu"));
    add(item, Command::EditItem, QStringLiteral("editItemAction"), tr("Edit Item"),
        QKeySequence(Qt::CTRL | Qt::Key_E));
    add(item, Command::SaveItem, QStringLiteral("saveItemAction"), tr("Save Item"), QKeySequence::Save);
    item->addSeparator();
    // Delete alone stays the detail pane's (it removes a field while editing);
    // a text field with the focus keeps Ctrl+Delete for itself.
    add(item, Command::NewItem, QStringLiteral("newItemAction"), tr("New Item"), QKeySequence::New);
    // F2 in either list does the same; the menu names it and reaches it without
    // the list having the focus.
    add(item, Command::Rename, QStringLiteral("renameAction"), tr("Rename"), QKeySequence(Qt::Key_F2));
    add(item, Command::MoveToTrash, QStringLiteral("moveToTrashAction"), tr("Move to Trash"),
        QKeySequence(Qt::CTRL | Qt::Key_Delete));
    // The folders the selected items can go to, filled as the menu opens.
    m_moveToMenu = item->addMenu(tr("Move To"));
    m_moveToMenu->setObjectName(QStringLiteral("moveToMenu"));
    add(item, Command::RestoreItem, QStringLiteral("restoreItemAction"), tr("Restore"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    add(item, Command::EmptyTrash, QStringLiteral("emptyTrashAction"), tr("Empty Trash"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete));
    item->addSeparator();
    add(item, Command::ToggleConcealPasswords, QStringLiteral("toggleConcealPasswordsAction"),
        tr("Reveal Passwords"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));

    QMenu *view = bar->addMenu(tr("&View"));
    view->setObjectName(QStringLiteral("viewMenu"));
    QMenu *sortBy = view->addMenu(tr("Sort By"));
    sortBy->setObjectName(QStringLiteral("sortByMenu"));
    // Each group reads as a set of radio items; apply() sets which one is on.
    auto *keys = new QActionGroup(this);
    for (const auto &[command, name, text] : {
             std::tuple{Command::SortByTitle, "sortByTitleAction", tr("Title")},
             std::tuple{Command::SortByDateCreated, "sortByDateCreatedAction", tr("Date Created")},
             std::tuple{Command::SortByDateModified, "sortByDateModifiedAction", tr("Date Modified")},
         })
        keys->addAction(add(sortBy, command, QString::fromLatin1(name), text, {}))->setCheckable(true);
    sortBy->addSeparator();
    auto *directions = new QActionGroup(this);
    directions->addAction(add(sortBy, Command::SortAscending, QStringLiteral("sortAscendingAction"), tr("Ascending"), {}))
        ->setCheckable(true);
    directions->addAction(add(sortBy, Command::SortDescending, QStringLiteral("sortDescendingAction"), tr("Descending"), {}))
        ->setCheckable(true);

    QMenu *help = bar->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    add(help, Command::Help, QStringLiteral("helpAction"), tr("Kelva Help"), QKeySequence::HelpContents);
    add(help, Command::CheckForUpdates, QStringLiteral("checkForUpdatesAction"), tr("Check for Updates…"),
        {});

    connect(m_moveToMenu, &QMenu::aboutToShow, this, [this] { Q_EMIT moveToMenuAboutToShow(m_moveToMenu); });
    // The order matters: a receiver connected directly fills the menu during the signal, and only
    // then can apply() reach the new entries. Without the second step they would keep their own
    // enabling, whatever the state says about import being available.
    connect(m_importMenu, &QMenu::aboutToShow, this, [this] {
        Q_EMIT importMenuAboutToShow(m_importMenu);
        apply(m_state);
    });
    apply(m_state);
}

// Creates the action in the menu, which owns it, and records it under its command. An empty key
// sequence leaves it without a shortcut. Adding the same command twice would leave only the later
// action reachable through action().
QAction *VHWindowMenus::add(
    QMenu *menu, Command command, const QString &name, const QString &text, const QKeySequence &keys)
{
    QAction *a = menu->addAction(text);
    a->setObjectName(name);
    a->setShortcut(keys);
    m_actions[static_cast<qsizetype>(command)] = a;
    return a;
}

QAction *VHWindowMenus::action(Command command) const
{
    return m_actions.at(static_cast<qsizetype>(command));
}

void VHWindowMenus::apply(const State &state)
{
    // Kept for the import menu's next opening. In that call the argument is m_state itself, so
    // this assigns it to itself and changes nothing.
    m_state = state;
    const bool open = !state.locked && !state.assistantShown; // the panes are there
    // Disabling an action also silences its shortcut. Quit, the Help entries, the sort entries and
    // the password toggle get no enabling here, so a locked window leaves them as they are.
    action(Command::Lock)->setEnabled(open);
    action(Command::Preferences)->setEnabled(open);
    action(Command::Find)->setEnabled(open);

    // Edit and Save take turns in the same place in the menu. While editing in an open window,
    // Edit is hidden and Save is shown and enabled; if the window locks during the edit, Save
    // stays visible but is disabled. An item in the trash keeps Edit visible but disabled.
    QAction *edit = action(Command::EditItem);
    edit->setVisible(!state.editing);
    edit->setEnabled(open && state.hasItem && !state.editing && !state.itemTrashed);
    QAction *save = action(Command::SaveItem);
    save->setVisible(state.editing);
    save->setEnabled(open && state.editing);

    action(Command::NewItem)->setEnabled(open && state.canAddItem);
    action(Command::Rename)->setEnabled(open && state.canRename);
    action(Command::MoveToTrash)->setEnabled(open && state.canMoveToTrash);
    m_moveToMenu->setEnabled(open && state.canMoveItems);
    action(Command::RestoreItem)->setEnabled(open && state.canRestore);
    action(Command::EmptyTrash)->setEnabled(open && state.canEmptyTrash);

    // The text names what the command will do next, not the present state: concealed passwords
    // give "Reveal Passwords".
    action(Command::ToggleConcealPasswords)
        ->setText(state.concealPasswords ? tr("Reveal Passwords") : tr("Conceal Passwords"));

    // setChecked() emits toggled() but not triggered(), so showing the current sorting here does
    // not count as the user choosing it.
    action(Command::SortByTitle)->setChecked(state.sorting == VHSortKey::Title);
    action(Command::SortByDateCreated)->setChecked(state.sorting == VHSortKey::DateCreated);
    action(Command::SortByDateModified)->setChecked(state.sorting == VHSortKey::DateModified);
    action(Command::SortAscending)->setChecked(!state.sortDescending);
    action(Command::SortDescending)->setChecked(state.sortDescending);

    const bool exchange = open && state.exchangeAvailable;
    action(Command::Export)->setEnabled(exchange);
    action(Command::ExportAsFolder)->setEnabled(exchange);
    // The menu itself needs only an open window, while its entries also need the exchange to be
    // available. With none available it still opens, and so still asks to be filled, but shows its
    // entries disabled.
    m_importMenu->setEnabled(open);
    for (QAction *entry : m_importMenu->actions())
        entry->setEnabled(exchange);
}
