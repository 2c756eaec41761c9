/*
 * Loads, edits and saves one item at a time through a copy, passing work between the GUI thread
 * and a pool of one thread. A load or save captures what it needs by value, locks the store in the
 * worker, and posts its result back as a queued call. m_generation ties a result to the selection
 * it was started for, so a superseded one can be told apart. Typed values stay in m_rows and
 * m_title until save() merges them, with m_editBase as the common starting point.
 */
#include "VHDetailPresenter.h"

#include "VHApplicationIcons.h"
#include "VHClock.h"
#include "VHDatabase.h"
#include "VHItemData.h"
#include "VHItemDataWriter.h"
#include "VHItemMerge.h"
#include "VHTypes.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <mutex>
#include <utility>

// What a load's worker hands to apply(). The item stays null when the store has no record of the
// uuid, and apply() then shows an empty pane.
struct VHDetailPresenter::Loaded
{
    quint64 generation = 0;
    VHItemPtr item;
    VHDetailRows rows;
    QString applicationIcon;
    bool editMode = false;
};

namespace {

// The list holds shared pointers, so copying it alone would leave the save's worker reading rows
// that the GUI thread can still change. Each row is cloned instead.
VHRowItemList detachedRows(const VHRowItemList &rows)
{
    VHRowItemList copies;
    copies.reserve(rows.size());
    for (const VHRowItemPtr &row : rows)
        copies.append(std::make_shared<VHRowItem>(*row));
    return copies;
}

} // namespace

VHDetailPresenter::VHDetailPresenter(VHDatabase &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    // One worker: a load asked after a save sees what the save wrote.
    m_pool.setMaxThreadCount(1);
}

VHDetailPresenter::~VHDetailPresenter()
{
    // Loads still queued see the raised generation and return at their first check, so the wait
    // below is short for them; a queued save or write does not check it and runs to its end. The
    // wait has to happen here, because m_generation and other members declared after m_pool are
    // destroyed before the pool's own destructor would wait.
    m_generation.fetch_add(1);
    m_pool.waitForDone();
}

void VHDetailPresenter::resetForShow()
{
    setEditMode(false);
    setChanged(false);
    // An edit asked for while the previous item was loading must not open the next one.
    m_editWhenLoaded = false;
}

void VHDetailPresenter::showNewItem(const VHBrowseState::NewItem &made)
{
    resetForShow();
    load(made.uuid, nullptr, made);
}

void VHDetailPresenter::showItem(const VHItemPtr &selected)
{
    resetForShow();
    if (!selected) {
        // No load is started here to raise the generation, so it is raised by hand. Without this a
        // load still under way would pass the check in apply() and put its item back into the
        // empty pane.
        m_generation.fetch_add(1);
        m_loading = false;
        const bool had = m_item != nullptr;
        m_item.reset();
        m_rows.clear();
        m_insertIndex = 0;
        m_title.clear();
        if (had)
            Q_EMIT itemChanged();
        Q_EMIT rowsChanged();
        Q_EMIT titleChanged(m_title);
        return;
    }
    load(selected->uuid(), selected->isNewItem() ? selected : nullptr);
}

// Also skipped while a save runs, whose reply installs the saved copy itself.
void VHDetailPresenter::reload()
{
    if (!m_item || m_editMode || m_saving || m_item->isNewItem())
        return;
    // A load under way (another item was selected meanwhile) runs after every
    // write already queued and reads what they wrote; loading the item shown
    // now would replace the selection with it.
    if (m_loading)
        return;
    load(m_item->uuid(), nullptr);
}

void VHDetailPresenter::load(const QString &uuid, const VHItemPtr &unsaved,
                             const std::optional<VHBrowseState::NewItem> &made)
{
    // Every earlier load becomes stale at this point. If item A was asked for as generation 5 and
    // item B as 6, A's worker returns at once when it has not started yet, and when it has,
    // apply() drops its result by the same comparison.
    const quint64 generation = m_generation.fetch_add(1) + 1;
    m_loading = true;
    // Read here because the worker must not touch m_editMode, which belongs to the GUI thread.
    const bool editMode = m_editMode;
    VHDatabase *store = &m_store;
    m_pool.start([this, store, uuid, unsaved, made, generation, editMode] {
        if (m_generation.load() != generation)
            return; // a later selection replaced this one before it started
        Loaded loaded;
        loaded.generation = generation;
        loaded.editMode = editMode;
        if (unsaved) {
            // The mark is set explicitly on the copy because reload(), cancel() and save() all
            // decide by it whether the item has a record in the store.
            loaded.item = unsaved->copy();
            loaded.item->setNewItem(true);
        } else if (made) {
            // The parent link is weak: the folder must be the store's own record.
            VHItemPtr folder;
            {
                std::lock_guard locked(*store);
                folder = store->itemWithUID(made->folderUuid);
            }
            // A uuid that no longer names a folder is treated like a missing one: record() gets
            // null in both cases.
            loaded.item = made->record(folder && vhIsFolderType(folder->type()) ? folder : nullptr);
        } else {
            std::lock_guard locked(*store);
            if (const VHItemPtr record = store->itemWithUID(uuid))
                loaded.item = record->copy();
        }
        // The lock is already released here. Building rows needs only the worker's own copy, so
        // the store is not held up by it.
        if (loaded.item)
            loaded.rows = VHDetailRows::generateRowItems(*loaded.item, editMode);
        // The installed programs are read from disk on first use: here, not on the GUI thread.
        if (loaded.item && loaded.item->type() == VHItemTypeSoftwareLicense)
            loaded.applicationIcon = VHApplicationIcons::installed().iconForApplication(loaded.item->title());
        // Queued to the presenter's thread, since its fields have no lock and only that thread may
        // change them.
        QMetaObject::invokeMethod(
            this, [this, loaded] { apply(loaded); }, Qt::QueuedConnection);
    });
}

void VHDetailPresenter::apply(const Loaded &loaded)
{
    if (loaded.generation != m_generation.load())
        return;
    m_loading = false;
    // A reload of the item already shown keeps itemChanged() silent. A null result never counts as
    // the same item, so the signal goes out even if nothing was shown before.
    const bool sameItem = m_item && loaded.item && m_item->uuid() == loaded.item->uuid();
    m_item = loaded.item;
    m_rows = loaded.rows.rows;
    m_insertIndex = loaded.rows.insertIndex;
    m_applicationIcon = loaded.applicationIcon;
    m_title = m_item ? m_item->title() : QString();
    if (!m_item)
        setEditMode(false);
    // All fields are set before these signals, so a slot that reads back item(), rows() or title()
    // sees the result of one load.
    if (!sameItem)
        Q_EMIT itemChanged();
    Q_EMIT titleChanged(m_title);
    Q_EMIT rowsChanged();
    if (m_editWhenLoaded) {
        // Cleared before the call so the request is tried once. If the record was not found,
        // edit() sees neither an item nor a running load and returns false without setting it
        // again.
        m_editWhenLoaded = false;
        edit();
    }
}

// Builds the rows anew from m_item, which does not hold the values typed into rows. edit() uses
// this to get the rows of edit mode, and cancel() to throw away what was typed.
void VHDetailPresenter::rebuildRows()
{
    VHDetailRows built;
    if (m_item)
        built = VHDetailRows::generateRowItems(*m_item, m_editMode);
    m_rows = built.rows;
    m_insertIndex = built.insertIndex;
    Q_EMIT rowsChanged();
}

void VHDetailPresenter::setEditMode(bool on)
{
    // Done before the comparison below, so leaving edit mode always drops the merge base and an
    // open restore question, even when the mode was already off.
    if (!on) {
        m_editBase.reset();
        m_pendingGone.reset();
    }
    if (m_editMode == on)
        return;
    m_editMode = on;
    Q_EMIT modeChanged(on);
}

void VHDetailPresenter::setChanged(bool changed)
{
    if (m_changed == changed)
        return;
    m_changed = changed;
    Q_EMIT changedChanged(changed);
}

// Also answers true when the request is only remembered: with no item yet but a load under way,
// apply() calls this again once the item is there.
bool VHDetailPresenter::edit()
{
    if (!m_item) {
        if (m_loading)
            m_editWhenLoaded = true;
        return m_loading;
    }
    if (m_editMode || isTrashed() || m_saving)
        return false;
    setEditMode(true);
    // A separate copy, because setFavorite() can still change m_item during the edit, while the
    // merge needs the item as it was when the edit began.
    m_editBase = m_item->copy();
    rebuildRows();
    return true;
}

bool VHDetailPresenter::cancel()
{
    if (!m_editMode || m_saving)
        return false;
    // Taken before the new mark is cleared below, since that mark decides whether newItemDropped()
    // is emitted at the end.
    const QString dropped = m_item && m_item->isNewItem() ? m_item->uuid() : QString();
    setEditMode(false);
    setChanged(false);
    if (m_item)
        m_item->setNewItem(false);
    // setTitle() and title-rewriting rows change m_title alone, so the item still has the title
    // from before the edit.
    m_title = m_item ? m_item->title() : QString();
    Q_EMIT titleChanged(m_title);
    rebuildRows();
    if (!dropped.isEmpty())
        Q_EMIT newItemDropped(dropped);
    return true;
}

void VHDetailPresenter::setTitle(const QString &title)
{
    if (!m_editMode || title == m_title)
        return;
    m_title = title;
    setChanged(true);
    Q_EMIT titleChanged(m_title);
}

QString VHDetailPresenter::rewrittenTitle(const VHRowItem &row)
{
    QString text = VHItemData::valueText(row.objectValue());
    if (row.type() != VHRowTypeURL)
        return text;
    // The address ends at the first white space, as a browser reads what is
    // typed into its address bar: a space around it, or a word after it, is
    // no part of the host, and the host is what names the item.
    text = text.trimmed();
    static const QRegularExpression space(QStringLiteral("\\s"));
    if (const qsizetype at = text.indexOf(space); at >= 0)
        text.truncate(at);
    QUrl url(text);
    if (url.scheme().isEmpty() && !text.isEmpty())
        url = QUrl(QStringLiteral("http://") + text);
    return url.isValid() ? url.host() : QString();
}

void VHDetailPresenter::mirrorLoginValue(const VHRowItem &edited)
{
    // A login's own username and password and the captured form fields flagged
    // as such hold one value: typing in one sets the others.
    const QJsonObject descriptor = edited.fieldDescriptor();
    // At most one of these two is set: ownKey when a flagged form field was edited, formFlag when
    // the login's own row was. With both empty the row has no counterpart.
    QString formFlag;
    QString ownKey;
    if (edited.isFormField()) {
        if (descriptor.contains(VHItemData::Username))
            ownKey = VHItemData::Username;
        else if (descriptor.contains(VHItemData::Password))
            ownKey = VHItemData::Password;
    } else if (edited.key() == VHItemData::Username || edited.key() == VHItemData::Password) {
        formFlag = edited.key();
    }
    if (ownKey.isEmpty() && formFlag.isEmpty())
        return;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        VHRowItem &row = *m_rows[i];
        if (&row == &edited)
            continue;
        // From a form field the login's own row with that key is the target; from the own row it
        // is each form field whose descriptor contains the flag.
        const bool match = !ownKey.isEmpty()
            ? (!row.isFormField() && row.key() == ownKey)
            : (row.isFormField() && row.fieldDescriptor().contains(formFlag));
        if (match) {
            // Set on the row directly, not through setRowValue(), so a mirrored value starts no
            // mirroring of its own.
            row.setObjectValue(edited.objectValue());
            Q_EMIT rowValueChanged(i);
        }
    }
}

bool VHDetailPresenter::setRowValue(qsizetype index, const QJsonValue &value)
{
    if (!m_editMode || index < 0 || index >= m_rows.size() || !m_rows[index]->isSavable())
        return false;
    VHRowItem &row = *m_rows[index];
    // An equal value is accepted, but neither marks the item as changed nor emits a signal.
    if (row.objectValue() == value)
        return true;
    row.setObjectValue(value);
    setChanged(true);
    Q_EMIT rowValueChanged(index);
    mirrorLoginValue(row);
    // The row now decides the title, replacing one typed through setTitle() before.
    if (row.isTitleRewriter()) {
        m_title = rewrittenTitle(row);
        Q_EMIT titleChanged(m_title);
    }
    return true;
}

bool VHDetailPresenter::setRowLabel(qsizetype index, const QString &label)
{
    if (!m_editMode || index < 0 || index >= m_rows.size() || !m_rows[index]->isUserdefined())
        return false;
    if (m_rows[index]->label() == label)
        return true;
    m_rows[index]->setLabel(label);
    setChanged(true);
    Q_EMIT rowValueChanged(index);
    return true;
}

// Works outside edit mode too and leaves the changed mark alone, because revealing a row does not
// alter its value.
bool VHDetailPresenter::toggleReveal(qsizetype index)
{
    if (index < 0 || index >= m_rows.size())
        return false;
    m_rows[index]->setReveal(!m_rows[index]->isReveal());
    Q_EMIT rowValueChanged(index);
    return true;
}

bool VHDetailPresenter::addCustomRow(qint64 type)
{
    if (!m_editMode || !m_item)
        return false;
    const bool hasCustom = std::any_of(
        m_rows.cbegin(), m_rows.cend(), [](const VHRowItemPtr &row) { return row->isUserdefined(); });
    // m_insertIndex is the place just past the last custom row. With none yet and an index of 4,
    // the group header goes to 4, the new row to 5, and the index ends at 6, where the next custom
    // row will follow.
    m_insertIndex = std::clamp<qsizetype>(m_insertIndex, 0, m_rows.size());
    if (!hasCustom)
        m_rows.insert(m_insertIndex++, VHDetailRows::customGroupHeader());
    m_rows.insert(m_insertIndex++, VHDetailRows::newCustomRow(type));
    setChanged(true);
    Q_EMIT rowsChanged();
    return true;
}

bool VHDetailPresenter::deleteCustomRow(qsizetype index)
{
    if (!m_editMode || index < 0 || index >= m_rows.size() || !m_rows[index]->isUserdefined())
        return false;
    m_rows.removeAt(index);
    const bool customLeft = std::any_of(
        m_rows.cbegin(), m_rows.cend(), [](const VHRowItemPtr &row) { return row->isUserdefined(); });
    // The group header goes with the last custom row. With the header at 4, the row at 5 and
    // m_insertIndex at 6, deleting row 5 also removes 4, and the two decrements bring the index
    // back to 4, where addCustomRow() starts a new group.
    if (!customLeft && index > 0 && m_rows[index - 1]->key() == VHDetailRows::customGroupKey()) {
        m_rows.removeAt(index - 1);
        --m_insertIndex;
    }
    --m_insertIndex;
    setChanged(true);
    Q_EMIT rowsChanged();
    return true;
}

bool VHDetailPresenter::canMoveCustomRow(qsizetype from, qsizetype before) const
{
    if (!m_editMode || from < 0 || from >= m_rows.size() || !m_rows[from]->isUserdefined())
        return false;
    // The custom rows stand together; a drop lands among them or just past the last.
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i]->isUserdefined()) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // `from` is itself a custom row, so `first` and `last` are set by now. With custom rows at 5,
    // 6 and 7, `before` may be 5 to 8.
    return before >= first && before <= last + 1;
}

bool VHDetailPresenter::moveCustomRow(qsizetype from, qsizetype before)
{
    if (!canMoveCustomRow(from, before))
        return false;
    // `before` counts places while the row is still in the list, whereas move() wants the final
    // index. Moving 5 before 8 therefore gives 7, and moving 7 before 5 gives 5. Moving 5 before 5
    // or 6 gives 5 again, which is accepted without marking a change.
    const qsizetype to = before > from ? before - 1 : before;
    if (to == from)
        return true;
    m_rows.move(from, to);
    setChanged(true);
    Q_EMIT rowsChanged();
    return true;
}

VHRowItemPtr VHDetailPresenter::addressRow() const
{
    if (!m_item || m_item->type() != VHItemTypeWebLogin)
        return nullptr;
    const auto row = std::find_if(m_rows.cbegin(), m_rows.cend(),
        [](const VHRowItemPtr &r) { return r->key() == VHItemData::Url && !r->isFormField(); });
    return row == m_rows.cend() ? nullptr : *row;
}

QString VHDetailPresenter::address() const
{
    const VHRowItemPtr row = addressRow();
    if (!row || row->objectValue().isUndefined() || row->objectValue().isNull())
        return QString();
    return VHItemData::valueText(row->objectValue());
}

bool VHDetailPresenter::addressDiffersFromStored() const
{
    const VHRowItemPtr row = addressRow();
    if (!row)
        return false;
    // Stored here means the data of m_item, the copy last loaded or saved; the store itself is not
    // read.
    const QJsonValue stored = VHItemData::storedFields(m_item->data()).value(VHItemData::Url);
    const QJsonValue now = row->objectValue();
    // A missing value on either side counts as different.
    return !stored.isString() || !now.isString() || stored.toString() != now.toString();
}

QList<VHPasswordHistory::Entry> VHDetailPresenter::passwordHistory(const QString &key) const
{
    return m_item ? VHPasswordHistory::entries(m_item->data(), key) : QList<VHPasswordHistory::Entry>();
}

// Copies all it needs on the GUI thread, then merges and writes in the worker. True means only
// that the save was queued; the outcome comes through saveFinished() or restoreQuestion().
// Refusing while a load is pending matters because the rows are about to be replaced by another
// item's.
bool VHDetailPresenter::save(bool restoreIfGone)
{
    // Only an edit can be saved, and what is saved is the item being edited,
    // whatever the list has selected meanwhile.
    if (!m_editMode || !m_item || m_saving || m_loading)
        return false;
    const VHRowItemList rows = detachedRows(m_rows);
    const QString uuid = m_item->uuid();
    const VHItemPtr unsaved = m_item->isNewItem() ? m_item->copy() : nullptr;
    const VHItemPtr base = m_editBase ? m_editBase : m_item->copy();
    // A title taken from an empty address is a null string; the merge gets an empty one instead.
    const QString title = m_title.isNull() ? QStringLiteral("") : m_title;
    const quint64 generation = m_generation.load();
    VHDatabase *store = &m_store;
    m_saving = true;
    Q_EMIT busyChanged(true);

    struct Saved
    {
        bool ok = false;
        QString message;
        QString notice;
        std::optional<Gone> gone;
        VHItemPtr item;
        VHDetailRows rows;
    };
    m_pool.start([this, store, rows, uuid, unsaved, base, title, generation, restoreIfGone] {
        Saved saved;
        // What another program wrote just now, before the store read it, is
        // merged too, instead of being written over.
        if (!unsaved)
            store->refreshRecord(uuid);
        {
            // Held from the lookup until saveItem() returns, so nobody else who takes this lock
            // can change the record between the merge and the write.
            std::lock_guard locked(*store);
            const VHItemPtr stored = store->itemWithUID(uuid);
            // What the edit is merged into: the record as the store holds it
            // now, not the copy the edit began with, so that what another
            // program wrote meanwhile stays.
            VHItemPtr target;
            // The question arises only when the item went to the Trash after the edit began: the
            // base has a trash date of 0 and the stored record does not. With no target set, the
            // merge and the write below are skipped.
            if (stored && stored->dateTrashed() != 0 && base->dateTrashed() == 0) {
                if (restoreIfGone) {
                    target = stored->copy();
                    target->setDateTrashed(0);
                } else {
                    saved.gone = Gone::Trashed;
                }
            } else if (stored) {
                target = stored->copy();
            } else if (unsaved) {
                target = unsaved;
                // Without its folder a new item would be filed as a folder of its own.
                if (!target->parentItem() || !store->IsItemExists(target->parentItem())) {
                    saved.message = tr("The item's folder no longer exists in the database.");
                    target.reset();
                }
            } else if (!restoreIfGone) {
                saved.gone = Gone::Deleted;
            } else {
                // Written again as the edit began, in the folder it was in.
                const VHItemPtr folder = base->parentItem();
                // The folder is looked up again by its uuid, so that the item is attached to the
                // record the store holds now and not to the object the base still points to.
                const VHItemPtr current = folder ? store->itemWithUID(folder->uuid()) : nullptr;
                if (current) {
                    target = base->copy();
                    target->setParentItem(current);
                    target->setDateTrashed(0);
                } else {
                    saved.message = tr("The item's folder no longer exists in the database.");
                }
            }
            if (target) {
                const double now = VHClock::secondsSinceReferenceDate();
                const qint64 seconds = VHItem::now();
                // The three sides of the merge are `base`, the item as the edit began; `theirs`,
                // what the store holds now; and `ours`, the base with the edited title and rows
                // applied.
                const VHItemPtr ours = base->copy();
                ours->setTitle(title);
                ours->setData(VHItemDataWriter::editedData(rows, base->data()));
                // A record written again after it was deleted has nothing to merge with.
                const VHItem &theirs = stored ? *stored : *base;
                const VHItemMerge::Result merged = VHItemMerge::merge(*base, theirs, *ours, now);
                // For a stored item only the title, the data and the modification date are
                // replaced, besides a cleared trash date. The rest of the target, such as its
                // favourite date, stays as the store has it.
                target->setTitle(merged.title);
                target->setData(merged.data);
                if (!stored)
                    target->setDateCreated(seconds);
                target->setDateModified(seconds);
                if (merged.changedUnderneath) {
                    saved.notice = merged.conflict
                        ? tr("This item was changed elsewhere while you edited it; where you both changed a field, yours was kept.")
                        : tr("This item was changed elsewhere while you edited it; those changes were kept.");
                }
                VHError error;
                saved.ok = store->saveItem(target, &error);
                if (saved.ok)
                    saved.item = target->copy(); // a new item itself went into the store
                else
                    saved.message = error.description.isEmpty() ? tr("The item could not be written.")
                                                                : error.description;
            }
        }
        // Rows for viewing, not editing, built after the lock is released, because a successful
        // save leaves edit mode.
        if (saved.ok)
            saved.rows = VHDetailRows::generateRowItems(*saved.item, false);
        QMetaObject::invokeMethod(
            this,
            [this, saved, uuid, generation] {
                // Cleared before any other signal: a slot that answers restoreQuestion() at once
                // calls save(true), which refuses while this is set.
                m_saving = false;
                Q_EMIT busyChanged(false);
                // Another item may have been selected while the worker ran. The write still
                // counts, so the closing signals are emitted, but the pane's fields then belong to
                // the other item and must be left alone.
                const bool stillShown = generation == m_generation.load() && m_item && m_item->uuid() == uuid;
                if (saved.gone) {
                    // Nothing was written: the user decides whether the item comes back.
                    if (stillShown && m_editMode) {
                        // Set before the signal, because answerRestoreQuestion() does nothing
                        // without a pending question.
                        m_pendingGone = saved.gone;
                        Q_EMIT restoreQuestion(*saved.gone);
                    }
                    else
                        Q_EMIT saveFinished(false, goneMessage(*saved.gone));
                    return;
                }
                if (saved.ok) {
                    if (stillShown) {
                        m_item = saved.item;
                        m_editBase.reset();
                        m_title = m_item->title();
                        m_rows = saved.rows.rows;
                        m_insertIndex = saved.rows.insertIndex;
                        // Comes after the item, title and rows are replaced, so a slot on
                        // modeChanged() already finds the saved ones.
                        setEditMode(false);
                        setChanged(false);
                        Q_EMIT titleChanged(m_title);
                        Q_EMIT rowsChanged();
                        if (!saved.notice.isEmpty())
                            Q_EMIT notice(saved.notice);
                    }
                    Q_EMIT storeWritten(uuid);
                }
                Q_EMIT saveFinished(saved.ok, saved.message);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void VHDetailPresenter::answerRestoreQuestion(bool restore)
{
    // Taking the value closes the question, so a second answer finds nothing and returns.
    const std::optional<Gone> gone = std::exchange(m_pendingGone, std::nullopt);
    if (!gone || !m_editMode || m_saving)
        return;
    // If save() refuses to start, no reply will ever come from a worker, so this falls through and
    // reports the failure just as a "no" does.
    if (restore && save(true))
        return;
    Q_EMIT saveFinished(false, goneMessage(*gone));
}

QString VHDetailPresenter::goneMessage(Gone gone)
{
    return gone == Gone::Trashed ? tr("the item was moved to the Trash while you edited it.")
                                 : tr("the item was deleted while you edited it.");
}

// The caller must have checked that m_item is set. `write` runs in the worker, so it may use only
// values it captured, not the presenter's fields.
void VHDetailPresenter::writeStored(const std::function<void(VHItem &)> &write)
{
    const QString uuid = m_item->uuid();
    VHDatabase *store = &m_store;
    m_pool.start([this, store, uuid, write] {
        bool ok = false;
        QString message;
        {
            std::lock_guard locked(*store);
            if (const VHItemPtr stored = store->itemWithUID(uuid)) {
                // The change is made on a copy, so the store's own record is not altered before
                // saveItem() is asked to write it.
                const VHItemPtr copy = stored->copy();
                write(*copy);
                VHError error;
                ok = store->saveItem(copy, &error);
                if (!ok)
                    message = error.description.isEmpty() ? tr("The item could not be written.")
                                                          : error.description;
            } else {
                message = tr("The item no longer exists in the database.");
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, ok, message, uuid] {
                if (ok)
                    Q_EMIT storeWritten(uuid);
                Q_EMIT writeFinished(ok, message);
                // The copy follows what the store now holds, failure or not.
                reload();
            },
            Qt::QueuedConnection);
    });
}

bool VHDetailPresenter::setFavorite(bool on)
{
    if (!m_item || isTrashed() || isFavorite() == on)
        return false;
    // One date serves both the shown copy and the stored record; 0 means no favourite, matching
    // the test in isFavorite().
    const qint64 date = on ? VHItem::now() : 0;
    // Set at once so that isFavorite() answers correctly before the worker is done. If the write
    // fails, the reload() in writeStored() brings back the stored state, unless an edit is open.
    m_item->setDateFavorited(date);
    // A new item takes the mark with its first save.
    if (m_item->isNewItem())
        return true;
    writeStored([date](VHItem &item) { item.setDateFavorited(date); });
    return true;
}

bool VHDetailPresenter::restore()
{
    if (!m_item || !isTrashed() || m_item->isNewItem())
        return false;
    // Clearing the date on the shown copy lets edit() accept the item right away. A save that
    // follows is queued behind this write on the single worker, so once the write has succeeded it
    // finds the record out of the Trash and asks no restore question.
    m_item->setDateTrashed(0);
    writeStored([](VHItem &item) { item.setDateTrashed(0); });
    return true;
}
