#pragma once

#include <functional>

class Defaults;
class QWidget;
class VHBrowseState;
class VHDetailView;
class VHItemView;
class VHSidebarView;
class VHWindowMenus;

// What the main window's menus may do now, read from the browse state and the
// panes, and the commands that depend on where the keyboard is (Rename edits a
// title in the list that has it). The window calls apply() whenever something
// it follows changed. GUI thread only.
class VHMenuState final
{
public:
    struct Panes
    {
        VHBrowseState &state;
        VHSidebarView &sidebar;
        VHItemView &list;
        VHDetailView &detail;
        Defaults &defaults;
        std::function<bool()> locked;
        std::function<bool()> assistantShown;
    };
    explicit VHMenuState(const Panes &panes);

    // Enables and checks the menus' entries as things are now.
    void apply(VHWindowMenus &menus) const;
    // Whether an import and export driver is there (the program's).
    void setExchangeAvailable(bool available) { m_exchangeAvailable = available; }
    // Whether Rename has a title to edit in the list that has the keyboard.
    bool canRename() const;
    // Edits a title in place: the selected folder's when the folder list has
    // the keyboard, an attachment's in the attachment list, else the item's.
    void rename();
    bool isInFolderList(const QWidget *widget) const;

private:
    bool folderListHasFocus() const;
    bool attachmentListHasFocus() const;

    Panes m_panes;
    bool m_exchangeAvailable = false;
};
