#pragma once

#include "VHFilePreviewContent.h"
#include "VHFileRow.h"
#include "VHFileTransfer.h"
#include "VHItem.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class Defaults;
class QThreadPool;
class VHDatabase;
class VHThumbnailCache;

// The logic of the attachment view, without widgets: which attachments a photo
// album or a folder of files has (rows built off the GUI thread from the
// store), in which order, and the work on them: imports, exports, deletes,
// renames, previews and thumbnails, all run on pool threads that report back
// queued. The GUI thread never takes the store's lock here.
//
// Work keeps what it needs by value (uuids, paths), never this presenter: a
// transfer that outlives the view ends on its own, into the item it started for.
class VHFilePresenter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHFilePresenter)

public:
    using BodyLoader = std::function<std::optional<QByteArray>(const QString &uuid)>;

    // `defaults` may be null (the order is then not remembered). `pool` runs the
    // work and must outlive it.
    VHFilePresenter(VHDatabase &store, Defaults *defaults, QThreadPool &pool, QObject *parent = nullptr);
    ~VHFilePresenter() override;

    // Replaces how bodies are read (tests count the reads); before any is read.
    void setBodyLoader(BodyLoader loader);

    // ---- The shown item ----
    // Shows the attachments of `item` (null: none). Its uuid is all that is kept.
    void setItem(const VHItemPtr &item);
    // Reads the rows again from the store.
    void reload();
    QString itemUuid() const { return m_uuid; }
    bool hasItem() const { return !m_uuid.isEmpty(); }
    // Folders of files show a list; albums (and nothing) the picture browser.
    bool imageMode() const { return m_imageMode; }
    bool isTrashed() const { return m_trashed; }
    bool isNewItem() const { return m_newItem; }
    bool isLoading() const { return m_loading; }
    const VHFileRowList &rows() const { return m_rows; }
    qsizetype indexOf(const QString &uuid) const;

    // ---- Order ----
    VHSortKey sorting() const { return m_sorting; }
    bool sortDescending() const { return m_sortDescending; }
    // A new key starts ascending; the same key keeps its direction.
    void sortBy(VHSortKey sorting);
    void setSortDescending(bool descending);

    // ---- Drops ----
    // Drops land only on a saved item that is not in the Trash.
    bool acceptsDrops() const { return hasItem() && !m_newItem && !m_trashed; }
    // The local files a drop of `urls` would import; the picture browser takes
    // pictures only (by their names), the list every file. Empty = refused.
    static QStringList droppedFiles(const QList<QUrl> &urls, bool imageMode);

    // ---- Transfers ----
    bool isTransferring() const { return bool(m_transfer); }
    std::optional<VHFileTransfer::Kind> transferKind() const;
    VHFileTransfer::Counters progress() const { return m_progress; }
    // Adds files as new attachments of the shown item. False while another
    // transfer runs or without a receiving item.
    bool importFiles(const QStringList &paths);
    // Writes decrypted copies of attachments into `folder`.
    bool exportFiles(const QStringList &uuids, const QString &folder);
    void stopTransfer();
    void answerFailure(VHFileTransfer::Answer answer);
    // The texts of the progress sheet.
    static QString progressLabel(VHFileTransfer::Kind kind, const VHFileTransfer::Counters &counters);
    static QString progressInfo(const VHFileTransfer::Counters &counters);
    // The question's message when one file fails: the reason first where the
    // system's error names one a user can act on (a full disk, a folder that
    // may not be written, a file that may not be read), with the item's name.
    static QString failureMessage(VHFileTransfer::Kind kind, const VHFileTransfer::Failure &failure);

    // ---- Edits ----
    void deleteFiles(const QStringList &uuids);
    void rename(const QString &uuid, const QString &title);

    // ---- Previews and thumbnails ----
    VHThumbnailCache *thumbnails() const { return m_thumbnails; }
    // Decodes one attachment for the preview window; answers previewReady().
    void loadPreview(const QString &uuid, const QSize &maxImageSize);

    // How often the progress counters are read while a transfer runs.
    static constexpr int progressPollMs = 250;
    // Bodies are decrypted whole into memory for previews and thumbnails (and
    // under the store's lock); larger ones are shown by name and size only.
    static constexpr quint64 maxLoadedBytes = quint64(128) << 20;

Q_SIGNALS:
    void rowsChanged();
    void modeChanged(bool imageMode);
    void sortingChanged();
    void transferStarted();
    void progressChanged();
    // The transfer outlasted its delay (1 s import, 0.1 s export): show the sheet.
    void progressSheetWanted();
    // One file failed: ask with `message` (failureMessage) over the system's
    // `reason`, then answerFailure().
    void transferFailed(const QString &fileName, const QString &reason, const QString &message);
    void transferFinished(const VHFileTransfer::Result &result);
    // A delete or rename failed: `message` says why.
    void writeFailed(const QString &message);
    // The store was written: the item list refreshes.
    void storeWritten();
    void previewReady(const VHFilePreviewContent &content);

private:
    struct Life;
    void readDefaults();
    void writeDefaults();
    // `stored`: the store holds the item (so it is no new item any more).
    void applyRows(quint64 generation, const VHFileRowList &rows, bool trashed, bool stored);
    void pollProgress();
    void transferEnded(const VHFileTransfer::Result &result);

    VHDatabase &m_store;
    Defaults *m_defaults;
    QThreadPool &m_pool;
    std::shared_ptr<Life> m_life;
    std::shared_ptr<BodyLoader> m_loader;
    VHThumbnailCache *m_thumbnails;

    QString m_uuid;
    bool m_imageMode = true;
    bool m_trashed = false;
    bool m_newItem = false;
    bool m_loading = false;
    quint64 m_generation = 0;
    VHFileRowList m_rows; // in display order

    VHSortKey m_sorting = VHSortKey::None;
    bool m_sortDescending = false;

    std::shared_ptr<VHFileTransfer> m_transfer;
    VHFileTransfer::Counters m_progress;
    QTimer m_pollTimer;
    QTimer m_sheetTimer;
};
