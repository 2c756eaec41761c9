/*
 * Builds two menus on demand and turns their entries into calls on the Commands interface; nothing
 * here writes to the store. Each context menu is made from the selection and the clicked row at
 * the time of the call, and its entries capture what they will act on. The sort menu belongs to
 * someone else and is refilled from the presenter's current order each time it is about to show,
 * so its check marks need no upkeep in between.
 */
#include "VHFileMenus.h"

#include "VHFileListModel.h"
#include "VHFilePresenter.h"

#include <QAbstractItemView>
#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>

VHFileMenus::VHFileMenus(VHFilePresenter &presenter, VHFileListModel &model, QWidget &owner, QMenu &sortMenu,
    Commands &commands, QObject *parent)
    : QObject(parent)
    , m_presenter(presenter)
    , m_model(model)
    , m_owner(owner)
    , m_sortMenu(sortMenu)
    , m_commands(commands)
{
    connect(&m_sortMenu, &QMenu::aboutToShow, this, &VHFileMenus::rebuildSortMenu);
}

VHFileMenus::~VHFileMenus()
{
    // Null if the menu has already deleted itself on closing, and deleting null does nothing. A
    // menu still there would otherwise stay with the owner widget, its entries cut off from this
    // object.
    delete m_contextMenu.data();
}

QMenu *VHFileMenus::contextMenuFor(int row)
{
    delete m_contextMenu.data();
    auto *menu = new QMenu(&m_owner);
    menu->setObjectName(QStringLiteral("contextMenu"));
    menu->setAccessibleName(tr("Attachment actions"));
    // Pressed through the accessibility interface too, an entry closes the menu.
    connect(menu, &QMenu::triggered, menu, &QMenu::close);
    // The menu frees itself once closed, which is why m_contextMenu is a QPointer and not a plain
    // pointer.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_contextMenu = menu;
    QAbstractItemView *active = m_commands.activeView();
    QStringList items = m_commands.selectedItems();
    const QString clicked = m_model.uuidAt(row);
    // A click outside the selection acts on the clicked attachment alone, a click inside it on the
    // whole selection: with A and B selected, a click on C gives {C}, a click on A gives {A, B}.
    const bool clickedAlone = !clicked.isEmpty() && !items.contains(clicked);
    if (clickedAlone)
        items = {clicked};
    if (items.isEmpty())
        return menu;
    const QString title = items.size() == 1 ? m_presenter.rows().at(m_model.rowOf(items.first())).title : QString();
    QAction *look = menu->addAction(items.size() == 1 ? tr("Quick Look \"%1\"").arg(title)
                                                      : tr("Quick Look %n item(s)", nullptr, int(items.size())));
    look->setObjectName(QStringLiteral("quickLookAction"));
    connect(look, &QAction::triggered, this, [this, active, clickedAlone, row] {
        // Quick Look shows the view's selection, so the clicked attachment has to become the
        // selection first.
        if (clickedAlone)
            active->selectionModel()->select(m_model.index(row, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_commands.quickLookUnlessShown();
    });
    if (items.size() == 1 && m_commands.canRename(m_model.rowOf(items.first()), items.first())) {
        QAction *rename = menu->addAction(tr("Rename"));
        rename->setObjectName(QStringLiteral("renameAction"));
        const QString uuid = items.first();
        connect(rename, &QAction::triggered, this, [this, uuid] { m_commands.renameAttachment(uuid); });
    }
    menu->addSeparator();
    QAction *remove = menu->addAction(tr("Delete…"));
    remove->setObjectName(QStringLiteral("deleteAction"));
    // The uuids are held by value, so the question concerns what the menu was opened for even if
    // the selection has changed since.
    connect(remove, &QAction::triggered, this, [this, items] { m_commands.confirmDelete(items); });
    return menu;
}

void VHFileMenus::rebuildSortMenu()
{
    m_sortMenu.clear();
    // The entries are in no action group: exclusive marks come from the rebuild alone.
    const auto add = [this](const QString &text, const QString &objectName, bool checked, auto slot) {
        QAction *action = m_sortMenu.addAction(text);
        action->setObjectName(objectName);
        action->setCheckable(true);
        action->setChecked(checked);
        connect(action, &QAction::triggered, this, slot);
    };
    // While the key is None, none of the four keys is checked.
    const VHSortKey sorting = m_presenter.sorting();
    add(tr("Title"), QStringLiteral("sortByTitle"), sorting == VHSortKey::Title, [this] { m_commands.sortBy(VHSortKey::Title); });
    add(tr("Date Created"), QStringLiteral("sortByDateCreated"), sorting == VHSortKey::DateCreated,
        [this] { m_commands.sortBy(VHSortKey::DateCreated); });
    add(tr("Date Modified"), QStringLiteral("sortByDateModified"), sorting == VHSortKey::DateModified,
        [this] { m_commands.sortBy(VHSortKey::DateModified); });
    add(tr("Size"), QStringLiteral("sortBySize"), sorting == VHSortKey::Size, [this] { m_commands.sortBy(VHSortKey::Size); });
    m_sortMenu.addSeparator();
    add(tr("Ascending"), QStringLiteral("sortAscending"), !m_presenter.sortDescending(),
        [this] { m_commands.setSortDescending(false); });
    add(tr("Descending"), QStringLiteral("sortDescending"), m_presenter.sortDescending(),
        [this] { m_commands.setSortDescending(true); });
}
