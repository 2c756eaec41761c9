#pragma once

#include <QString>

class VHBrowseState;
class VHDatabase;
class VHDetailView;
class VHItemView;
class VHSidebarView;

// Opens the item a "kelvaedit" address names: selects its folder and the item
// and opens it for editing now, and again after the next unlock. The address
// itself lives in the browse state; this acts on it. GUI thread only.
class VHEditAddressOpener final
{
public:
    struct Panes
    {
        VHDatabase &store;
        VHBrowseState &state;
        VHSidebarView &sidebar;
        VHItemView &list;
        VHDetailView &detail;
    };
    explicit VHEditAddressOpener(const Panes &panes);

    // A new address (empty: forgets the one waiting).
    void open(const QString &uuid);
    // The window unlocked: selects the address's item for editing once more;
    // whether there was one.
    bool reopenAtUnlock();
    // The list selected another item: the address's item opens now.
    void selectionChanged();

private:
    // Selects the stored item of `uuid` and marks it to open when shown;
    // false when the store holds no such item.
    bool selectForEditing(const QString &uuid);

    Panes m_panes;
};
