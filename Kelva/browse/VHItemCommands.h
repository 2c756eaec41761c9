#pragma once

#include "VHItem.h"

#include <QObject>
#include <QStringList>
#include <QThreadPool>

class VHDatabase;
class VHItemDescriptor;

// The commands of the item list that change the store: creating an item in a
// folder, writing a title edited in the list, moving items to Trash and restoring
// them. Every
// store access runs on a worker that holds the store's lock; the result comes
// back on this object's (GUI) thread by signal, with the error text on failure.
class VHItemCommands final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHItemCommands)

public:
    explicit VHItemCommands(VHDatabase &store, QObject *parent = nullptr);
    // Waits for the writes in flight: they use the store, which may go next.
    ~VHItemCommands() override;

    // What the "+" button does in a folder of a type.
    struct AddPlan
    {
        enum Kind { Nothing, Create, Choose };
        Kind kind = Nothing;
        qint64 type = 0;   // Create: the item type
        QString title;     // Create: the new item's title
        // Choose: the types offered, in catalogue order, nothing preselected.
        QList<const VHItemDescriptor *> choices;
        // Create: the item is a container of files. It has no form to fill in
        // the detail pane: it is named in its row and saved with that name.
        bool nameInList = false;
    };
    static AddPlan planAdd(qint64 folderType);

    // Makes an unsaved item (newItem set) of `type` titled `title` in the folder
    // of `folderUuid`: a web login starts with auto-login on, other types with
    // empty fields. Reports itemCreated(), or finished(false, ...) when the
    // folder is gone.
    void createItem(const QString &folderUuid, qint64 type, const QString &title);

    // A title edited in the list, to be written.
    struct TitleSave
    {
        QString uuid;
        QString title;
        // A new item, named in its row and not stored yet: it is made with this
        // uuid, type and title in the folder of `folderUuid`.
        bool create = false;
        QString folderUuid;
        qint64 type = 0;
    };
    // Writes the title (an empty one too), changing nothing else of the item.
    // Reports titleSaved().
    void saveTitle(const TitleSave &save);
    // Trashes the items of these uuids with one stamp, taken now.
    void moveToTrash(const QStringList &uuids);
    // Takes the items of these uuids out of the Trash.
    void restore(const QStringList &uuids);
    // Reads the password of the item of `uuid` from the store and hands it to
    // passwordLoaded() (after the writes given before it).
    void loadPassword(const QString &uuid);

    bool isBusy() const { return m_pending > 0; }
    // Waits, serving events, until every command reported (tests, shutdown).
    bool waitIdle(int timeoutMs = 10000);

Q_SIGNALS:
    // A new item to show: unsaved (newItem) unless it was saved at once.
    void itemCreated(const VHItemPtr &item);
    // A write ended; `message` says why it failed. The store changed on success.
    void finished(bool ok, const QString &message);
    // The password loadPassword() read; empty when the item has none (any more).
    void passwordLoaded(const QString &password);
    // The write of saveTitle() for the item of `uuid` ended; `message` says why it
    // failed (the item is gone, say).
    void titleSaved(const QString &uuid, bool ok, const QString &message);

private:
    void setTrashed(const QStringList &uuids, qint64 stamp);
    void run(std::function<void()> job);
    void report(bool ok, const QString &message);

    VHDatabase &m_store;
    QThreadPool m_pool;
    int m_pending = 0;
};
