#include "VHWindowMenus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

VHWindowMenus::VHWindowMenus(QMenuBar *bar, QObject *parent)
    : QObject(parent)
    , m_actions(static_cast<qsizetype>(Command::CheckForUpdates) + 1, nullptr)
{
    QMenu *file = bar->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    m_importMenu = file->addMenu(tr("Import"));
    m_importMenu->setObjectName(QStringLiteral("importMenu"));
    add(file, Command::Export, QStringLiteral("exportAction"), tr("Export…"), {});
    add(file, Command::ExportAsFolder, QStringLiteral("exportFolderAction"), tr("Export as Folder…"), {});
    file->addSeparator();
    add(file, Command::Lock, QStringLiteral("lockAction"), tr("Lock"), QKeySequence(Qt::CTRL | Qt::Key_L));
    file->addSeparator();
    add(file, Command::Quit, QStringLiteral("quitAction"), tr("Quit"), QKeySequence::Quit);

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
    add(item, Command::MoveToTrash, QStringLiteral("moveToTrashAction"), tr("Move to Trash"),
        QKeySequence(Qt::CTRL | Qt::Key_Delete));
    add(item, Command::RestoreItem, QStringLiteral("restoreItemAction"), tr("Restore"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    add(item, Command::EmptyTrash, QStringLiteral("emptyTrashAction"), tr("Empty Trash"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete));
    item->addSeparator();
    add(item, Command::ToggleConcealPasswords, QStringLiteral("toggleConcealPasswordsAction"),
        tr("Reveal Passwords"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));

    QMenu *help = bar->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    add(help, Command::Help, QStringLiteral("helpAction"), tr("Kelva Help"), QKeySequence::HelpContents);
    add(help, Command::CheckForUpdates, QStringLiteral("checkForUpdatesAction"), tr("Check for Updates…"),
        {});

    connect(m_importMenu, &QMenu::aboutToShow, this, [this] {
        Q_EMIT importMenuAboutToShow(m_importMenu);
        apply(m_state);
    });
    apply(m_state);
}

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
    m_state = state;
    const bool open = !state.locked && !state.assistantShown; // the panes are there
    action(Command::Lock)->setEnabled(open);
    action(Command::Preferences)->setEnabled(!state.assistantShown);
    action(Command::Find)->setEnabled(open);

    QAction *edit = action(Command::EditItem);
    edit->setVisible(!state.editing);
    edit->setEnabled(open && state.hasItem && !state.editing && !state.itemTrashed);
    QAction *save = action(Command::SaveItem);
    save->setVisible(state.editing);
    save->setEnabled(open && state.editing);

    action(Command::NewItem)->setEnabled(open && state.canAddItem);
    action(Command::MoveToTrash)->setEnabled(open && state.canMoveToTrash);
    action(Command::RestoreItem)->setEnabled(open && state.canRestore);
    action(Command::EmptyTrash)->setEnabled(open && state.canEmptyTrash);

    action(Command::ToggleConcealPasswords)
        ->setText(state.concealPasswords ? tr("Reveal Passwords") : tr("Conceal Passwords"));

    const bool exchange = open && state.exchangeAvailable;
    action(Command::Export)->setEnabled(exchange);
    action(Command::ExportAsFolder)->setEnabled(exchange);
    m_importMenu->setEnabled(open);
    for (QAction *entry : m_importMenu->actions())
        entry->setEnabled(exchange);
}
