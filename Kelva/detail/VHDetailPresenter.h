#pragma once

#include "VHBrowseState.h"
#include "VHDetailRows.h"
#include "VHItem.h"
#include "VHPasswordHistory.h"

#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <optional>

class VHDatabase;

// The logic of the item detail pane, without widgets. It shows and edits a COPY
// of the selected item: the copy is taken off the GUI thread (a worker holds the
// store's lock just long enough to clone the record), the rows are built from it
// and the catalogue, edits change only the rows and the title, and a save runs
// off the GUI thread too, starting from the data the store holds at that moment.
// Results come back queued; a result of an older request is dropped.
//
// GUI thread only (its workers excepted); it never locks the store there.
class VHDetailPresenter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHDetailPresenter)

public:
    explicit VHDetailPresenter(VHDatabase &store, QObject *parent = nullptr);
    ~VHDetailPresenter() override;

    // Shows `selected`: a record of the store is loaded again by its uuid, an item
    // made in the interface and not saved yet (newItem) is copied as it is. Null
    // shows nothing. Leaves edit mode and drops unsaved edits: the container asks
    // before it calls this.
    void showItem(const VHItemPtr &selected);
    // Shows the item made in the window and not stored yet, `made`: the pane
    // makes a record of its own from the value, in its folder as the store
    // holds it (none when the folder is gone: a save then refuses). Otherwise
    // as showItem().
    void showNewItem(const VHBrowseState::NewItem &made);
    // Loads the shown item again after the store changed; ignored while editing or
    // for an item not saved yet, whose edits the user has not given up.
    void reload();

    // The copy shown (null when none), its rows and the title as edited.
    VHItemPtr item() const { return m_item; }
    QString uuid() const { return m_item ? m_item->uuid() : QString(); }
    const VHRowItemList &rows() const { return m_rows; }
    qsizetype insertIndex() const { return m_insertIndex; }
    QString title() const { return m_title; }
    // A software licence's program, when one of that name is installed: its
    // icon (a theme name or a path), else empty.
    QString applicationIcon() const { return m_applicationIcon; }
    // The value of a web login's own address row (not a form field's); null when none.
    QString address() const;
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool editMode() const { return m_editMode; }
    // Unsaved edits exist.
    bool isChanged() const { return m_changed; }
    bool isTrashed() const { return m_item && m_item->dateTrashed() != 0; }
    bool isFavorite() const { return m_item && m_item->dateFavorited() > 0; }

    // Intents. Each answers whether it was taken.
    bool edit(); // not for a trashed item; while loading, edits once loaded
    bool cancel(); // drops every edit; a new item stops being new
    // Only in edit mode, for the item being edited. The edit is merged with
    // what the store holds by then (VHItemMerge): what another program wrote
    // meanwhile stays, and notice() says so. An item deleted or moved to the
    // Trash meanwhile is not brought back unasked: restoreQuestion() is
    // emitted instead, and answerRestoreQuestion() goes on; `restoreIfGone`
    // saves it back at once.
    bool save(bool restoreIfGone = false);
    enum class Gone { Deleted, Trashed };
    // The answer to restoreQuestion(): true saves the edit and brings the item
    // back (out of the Trash, or into its folder again); false writes nothing
    // and leaves the edit open, saveFinished() reporting why it was not saved.
    void answerRestoreQuestion(bool restore);
    void setTitle(const QString &title);
    bool setRowValue(qsizetype row, const QJsonValue &value);
    bool setRowLabel(qsizetype row, const QString &label); // custom rows only
    void setChanged(bool changed);
    bool toggleReveal(qsizetype row);
    bool addCustomRow(qint64 type);
    bool deleteCustomRow(qsizetype row);
    // Moves the custom row at `from` so that it stands before the row now at
    // `before` (the drop "above" a row), within the custom rows: from the first
    // custom place to just past the last. Only custom rows move; the row itself
    // moves, with everything it carries.
    bool moveCustomRow(qsizetype from, qsizetype before);
    // Whether moveCustomRow(from, before) would be taken.
    bool canMoveCustomRow(qsizetype from, qsizetype before) const;
    bool setFavorite(bool on);
    bool restore();

    // A web login's "url" row holds another address than the one stored: the
    // site icon cached for the item no longer fits.
    bool addressDiffersFromStored() const;

    // The stored history of a row's key, newest first (not the unsaved edits).
    QList<VHPasswordHistory::Entry> passwordHistory(const QString &key) const;
    // The title a title-rewriting row gives: its text, or a web address's host.
    static QString rewrittenTitle(const VHRowItem &row);

Q_SIGNALS:
    void itemChanged(); // another item (or none) is shown
    void rowsChanged(); // the row list was rebuilt or rows added or removed
    void rowValueChanged(qsizetype row); // one row's value or reveal changed
    void titleChanged(const QString &title);
    void modeChanged(bool editMode);
    void changedChanged(bool changed);
    void busyChanged(bool busy);
    // A save ended: on failure the pane stays in edit mode and `message` says why.
    void saveFinished(bool ok, const QString &message);
    // The item being saved was deleted or trashed by someone else during the
    // edit; nothing was written. Answer with answerRestoreQuestion().
    void restoreQuestion(VHDetailPresenter::Gone gone);
    // A save merged the edit with changes made elsewhere meanwhile: one short line.
    void notice(const QString &text);
    // A favourite or restore ended; `message` is empty on success.
    void writeFinished(bool ok, const QString &message);
    // This pane wrote the store: the lists around it refresh.
    void storeWritten(const QString &uuid);
    // An item made in the window and never saved was cancelled: it is gone.
    void newItemDropped(const QString &uuid);

private:
    struct Loaded;
    // Loads the record of `uuid`, a copy of `unsaved`, or a record made from `made`.
    void load(const QString &uuid, const VHItemPtr &unsaved, const std::optional<VHBrowseState::NewItem> &made = {});
    // Leaves edit mode and drops the edits, for another item to show.
    void resetForShow();
    void apply(const Loaded &loaded);
    void rebuildRows();
    void setEditMode(bool on);
    static QString goneMessage(Gone gone);
    void mirrorLoginValue(const VHRowItem &edited);
    // A web login's own address row, else null.
    VHRowItemPtr addressRow() const;
    // Runs `write` on a copy of the stored record under the store's lock and saves it.
    void writeStored(const std::function<void(VHItem &)> &write);

    VHDatabase &m_store;
    QThreadPool m_pool;
    std::atomic<quint64> m_generation { 0 };
    VHItemPtr m_item;
    VHItemPtr m_editBase; // the item as the edit began, what a save merges from
    std::optional<Gone> m_pendingGone; // a restore question is open
    VHRowItemList m_rows;
    qsizetype m_insertIndex = 0;
    QString m_title;
    QString m_applicationIcon;
    bool m_loading = false;
    bool m_editWhenLoaded = false;
    bool m_saving = false;
    bool m_editMode = false;
    bool m_changed = false;
};
