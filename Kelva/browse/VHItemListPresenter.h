#pragma once

#include "VHItemCommands.h"
#include "VHItemListModel.h"
#include "VHRowFetcher.h"
#include "VHRowSelection.h"
#include "VHSortKey.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class VHDatabase;
class VHRowIndex;

// The item list's logic without its widgets: the rows of the folder the sidebar
// selected (or of Favorites or Trash), filled from the store on a worker; the
// selected item, which the detail pane follows; the placeholder text shown
// when there is nothing to list; and the titles edited in the rows.
//
// An edited title shows at once: until its write reports back, it lies over
// every refill, so a refill that read the store before the write cannot put
// the old title back for a moment. A new item named in its row is no record of
// the store until its title is committed; until then it is a row of the list
// only, kept across refills of its folder. So is an item the detail pane made
// and has not saved, until it is saved or cancelled.
class VHItemListPresenter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHItemListPresenter)

public:
    explicit VHItemListPresenter(VHDatabase &store, QObject *parent = nullptr);

    VHItemListModel &model() { return m_model; }
    const VHItemListModel &model() const { return m_model; }
    VHRowSelection &selection() { return m_selection; }
    VHRowFetcher &fetcher() { return m_fetcher; }

    // The folder to list (none: nothing is selected in the sidebar). Another
    // folder than the one listed starts new content and a refill; the same folder
    // (a rename, say) only takes its new values. Answers whether it refills.
    bool setFolder(const std::optional<VHItemRow> &folder);
    const std::optional<VHItemRow> &folder() const { return m_folder; }
    // Where the text the search row lists the matches of is read, at each
    // refill (the browse state's search text); the caller refills where the
    // search row is listed. Unset: no text.
    void setSearchText(std::function<QString()> text) { m_searchText = std::move(text); }
    // Whether the folder listed is the search row, which lists by the text.
    bool listsSearch() const;
    // The sort key and direction; refills when they change.
    void setSorting(VHSortKey sorting, bool descending);
    // Refills from the store; the rows arrive later (rowsApplied()). A long
    // folder that the list does not show yet (after an unlock, or another
    // folder) comes in two steps: the rows that sort first, as many as
    // firstScreenRows(), as soon as they are known, then the rest.
    void update();
    // How many rows the list shows at once, at most.
    int firstScreenRows() const { return m_firstScreenRows; }
    void setFirstScreenRows(int rows) { m_firstScreenRows = rows; }

    // Selects the item of `uuid`, now or when its row arrives with the next rows
    // of this folder (or, after a change of folder, of the next folder).
    void selectItemWithUID(const QString &uuid);
    QString selectedUuid() const { return m_selection.selectedUuid(); }
    std::optional<VHItemRow> selectedRow() const;
    // Every selected row, in list order.
    VHItemRows selectedRows() const;

    // The text to show in place of the list, with the words to stress in square
    // brackets; empty while rows are listed.
    QString placeholderText() const;
    // Whether items can be added here: a stored folder, not Favorites, Trash or a search.
    bool canAddItems() const;

    // ---- Titles edited in the rows ----
    // Whether titles can be edited here: not in the Trash or a search.
    bool canEditTitles() const;
    // Adds an unsaved item of `type` titled `title` to the folder listed, as a
    // row of the list only, and selects it; its title is to be edited now.
    // Answers its uuid (empty where items can't be added).
    QString addItem(qint64 type, const QString &title);
    // The uuid of the item added and not yet committed, empty when none.
    QString uncommittedItemUuid() const;
    // Ends a title edit with `text` (which may be empty). Answers the write to
    // make: for a changed title, or any title of an item being added; none for
    // an unchanged title or a row that is gone. Until titleSaved(), the row shows
    // `text`.
    std::optional<VHItemCommands::TitleSave> commitTitle(const QString &uuid, const QString &text);
    // Ends a title edit without a change; an item being added goes again.
    void cancelEdit(const QString &uuid);
    // The item made in the window and not saved, none when there is none:
    // listed in its folder, and selected when it comes, until it goes. The same
    // item again under another title shows that title in its row at once.
    void setUnsavedItem(const std::optional<VHItemRow> &row);
    const std::optional<VHItemRow> &unsavedItem() const { return m_unsaved; }
    // The unsaved item of `uuid` was cancelled: its row goes at once.
    void dropUnsavedItem(const QString &uuid);
    // The write of the title of `uuid` reported back: the rows show what the
    // store holds from the next refill on (which this asks for).
    void titleSaved(const QString &uuid);

    // What opening a web login's row opens: its address with the fragment that
    // tells the browser extension to log in with this item, "http://" put in front
    // of an address without a scheme. Invalid for other rows and empty addresses.
    // (Whether it may be opened at all is the URL opener's call: web addresses only.)
    static QUrl autoLoginURL(const VHItemRow &row);

Q_SIGNALS:
    void selectionChanged();
    // A refill's rows are about to go into the model, and are in it.
    void rowsAboutToBeApplied();
    void rowsApplied();

private:
    // The rows with the edits not yet stored laid over them.
    static VHItemRows compose(VHItemRows rows, const QHash<QString, QString> &titles, const VHItemRows &unstored,
                              const QString &folderUuid);
    // The rows no record of the store stands behind yet.
    VHItemRows unstoredRows() const;
    void showComposed();
    // Takes the row of `uuid` (`onlyNew`: only an unsaved item's) out of the list.
    void dropListedRow(const QString &uuid, bool onlyNew);

    // Shared with the refill in flight, which may outlive a request to stop.
    std::shared_ptr<VHRowIndex> m_index;
    VHItemListModel m_model;
    VHRowSelection m_selection;
    VHRowFetcher m_fetcher;
    // A title typed in the new item refills once the typing pauses: the row
    // shows each key at once, in place, and moves to where its title sorts then.
    QTimer m_retitleRefill;
    std::optional<VHItemRow> m_folder;
    std::function<QString()> m_searchText;
    VHSortKey m_sorting = VHSortKey::Title;
    bool m_descending = false;
    QHash<QString, QString> m_titles;  // by uuid: committed, write not yet reported
    std::optional<VHItemRow> m_added;  // the item being added
    bool m_addedCommitted = false;     // its title is committed, its write runs
    std::optional<VHItemRow> m_unsaved; // the new item the detail pane edits
    int m_firstScreenRows = 100;
};
