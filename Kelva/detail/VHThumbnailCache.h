#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

// Thumbnails of an album's pictures for the cells on screen. A cell that is
// painted asks for its picture; the body is decrypted and decoded off the GUI
// thread, at the reduced size the cell needs (the full 12-megapixel picture is
// never held), at most three at a time, newest request first. Each result comes
// back to the GUI thread as a queued call and announces its one attachment.
// A body that makes no picture is remembered and not tried again until the cell
// size changes. Results of an older cell size are dropped.
class VHThumbnailCache final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHThumbnailCache)

public:
    // The decrypted body of an attachment by uuid, or nothing; called on pool threads.
    using BodyLoader = std::function<std::optional<QByteArray>(const QString &uuid)>;

    VHThumbnailCache(QThreadPool &pool, BodyLoader loader, QObject *parent = nullptr);
    ~VHThumbnailCache() override;

    static constexpr int maxRunning = 3;

    QSize cellSize() const { return m_cellSize; }
    // A new size discards every thumbnail and pending request.
    void setCellSize(const QSize &size);

    // The finished thumbnail (cell-sized, picture centred near the top) or null.
    QImage thumbnail(const QString &uuid) const { return m_images.value(uuid); }
    bool hasFailed(const QString &uuid) const { return m_failed.contains(uuid); }
    bool isPending(const QString &uuid) const { return m_inFlight.contains(uuid) || m_queue.contains(uuid); }
    // Asks for a thumbnail unless it is there, failed, or on its way.
    void request(const QString &uuid);
    // Keeps only the attachments still shown.
    void retain(const QStringList &uuids);
    bool isIdle() const { return m_running == 0 && m_queue.isEmpty(); }

    // Where a picture of `source` pixels goes in a cell: 10 px of margin across,
    // 10 above and 10 below, scaled to fit; nothing for a picture that would
    // shrink to a pixel or less in either direction, or an empty cell.
    static std::optional<QRect> thumbnailRect(const QSize &source, const QSize &cell);
    // Decodes `bytes` straight to the size thumbnailRect() gives and draws it
    // with a soft shadow into a transparent cell-sized image; null when the
    // bytes make no picture.
    static QImage render(const QByteArray &bytes, const QSize &cell);

Q_SIGNALS:
    void thumbnailReady(const QString &uuid);
    void thumbnailFailed(const QString &uuid);

private:
    struct Shared;
    void dispatch();
    void finished(const QString &uuid, quint64 generation, const QImage &image);

    QThreadPool &m_pool;
    BodyLoader m_loader;
    std::shared_ptr<Shared> m_shared;
    QSize m_cellSize;
    quint64 m_generation = 0;
    int m_running = 0;
    QHash<QString, QImage> m_images;
    QSet<QString> m_failed;
    QSet<QString> m_inFlight;
    QStringList m_queue; // newest last
};
