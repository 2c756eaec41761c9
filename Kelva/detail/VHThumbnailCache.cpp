#include "VHThumbnailCache.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QThreadPool>

#include <cmath>
#include <mutex>

// What pool threads share with the cache: the cache itself while it lives.
// Posting happens under the mutex, and the cache clears the pointer under it
// before it goes, so no result is ever delivered to a destroyed cache.
struct VHThumbnailCache::Shared
{
    std::mutex mutex;
    VHThumbnailCache *cache = nullptr;
    std::atomic<quint64> generation{0};
};

VHThumbnailCache::VHThumbnailCache(QThreadPool &pool, BodyLoader loader, QObject *parent)
    : QObject(parent)
    , m_pool(pool)
    , m_loader(std::move(loader))
    , m_shared(std::make_shared<Shared>())
{
    m_shared->cache = this;
}

VHThumbnailCache::~VHThumbnailCache()
{
    std::lock_guard locked(m_shared->mutex);
    m_shared->cache = nullptr;
    m_shared->generation.fetch_add(1); // work not started yet is skipped
}

void VHThumbnailCache::setCellSize(const QSize &size)
{
    if (size == m_cellSize)
        return;
    m_cellSize = size;
    m_generation = m_shared->generation.fetch_add(1) + 1;
    m_images.clear();
    m_failed.clear();
    m_queue.clear();
    m_inFlight.clear(); // their results carry the old generation and are dropped
}

void VHThumbnailCache::request(const QString &uuid)
{
    if (uuid.isEmpty() || m_images.contains(uuid) || m_failed.contains(uuid) || m_inFlight.contains(uuid))
        return;
    // A cell painted again moves to the front: what is on screen now comes first.
    m_queue.removeOne(uuid);
    m_queue.append(uuid);
    dispatch();
}

void VHThumbnailCache::retain(const QStringList &uuids)
{
    const QSet<QString> keep(uuids.begin(), uuids.end());
    for (auto it = m_images.begin(); it != m_images.end();)
        it = keep.contains(it.key()) ? std::next(it) : m_images.erase(it);
    for (auto it = m_failed.begin(); it != m_failed.end();)
        it = keep.contains(*it) ? std::next(it) : m_failed.erase(it);
    m_queue.removeIf([&](const QString &uuid) { return !keep.contains(uuid); });
}

void VHThumbnailCache::dispatch()
{
    while (m_running < maxRunning && !m_queue.isEmpty()) {
        const QString uuid = m_queue.takeLast();
        m_inFlight.insert(uuid);
        ++m_running;
        const quint64 generation = m_generation;
        const QSize cell = m_cellSize;
        m_pool.start([shared = m_shared, loader = m_loader, uuid, generation, cell] {
            QImage image;
            if (shared->generation.load() == generation) {
                if (const std::optional<QByteArray> bytes = loader(uuid))
                    image = render(*bytes, cell);
            }
            std::lock_guard locked(shared->mutex);
            if (VHThumbnailCache *cache = shared->cache) {
                QMetaObject::invokeMethod(
                    cache, [cache, uuid, generation, image] { cache->finished(uuid, generation, image); },
                    Qt::QueuedConnection);
            }
        });
    }
}

void VHThumbnailCache::finished(const QString &uuid, quint64 generation, const QImage &image)
{
    --m_running;
    if (generation == m_generation) {
        m_inFlight.remove(uuid);
        if (image.isNull()) {
            m_failed.insert(uuid);
            Q_EMIT thumbnailFailed(uuid);
        } else {
            m_images.insert(uuid, image);
            Q_EMIT thumbnailReady(uuid);
        }
    }
    dispatch();
}

std::optional<QRect> VHThumbnailCache::thumbnailRect(const QSize &source, const QSize &cell)
{
    if (cell.width() <= 0 || cell.height() <= 0 || source.width() <= 0 || source.height() <= 0)
        return std::nullopt;
    const float widthRatio = float(cell.width() - 10) / float(source.width());
    const float heightRatio = float(cell.height() - 20) / float(source.height());
    const float scale = std::min(widthRatio, heightRatio);
    const double w = std::ceil(double(source.width()) * double(scale));
    const double h = std::ceil(double(source.height()) * double(scale));
    if (!(w > 1.0 && h > 1.0))
        return std::nullopt;
    const int x = int(std::floor((cell.width() - w) / 2));
    return QRect(x, 10, int(w), int(h));
}

QImage VHThumbnailCache::render(const QByteArray &bytes, const QSize &cell)
{
    QByteArray copy = bytes; // QBuffer wants a non-const array; shares the data
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QSize stored = reader.size();
    if (!stored.isValid())
        return {};
    // A picture turned by its orientation tag fills the cell turned.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize shown = turned ? stored.transposed() : stored;
    const std::optional<QRect> target = thumbnailRect(shown, cell);
    if (!target)
        return {};
    reader.setScaledSize(turned ? target->size().transposed() : target->size());
    // JPEG's fast integer transform: a quarter less time per picture, and no
    // difference a cell this small can show.
    reader.setQuality(49);
    const QImage picture = reader.read();
    if (picture.isNull())
        return {};

    QImage result(cell, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.save();
    // A soft grey shadow two pixels below the picture, fading outwards.
    const QRectF shadow = QRectF(*target).translated(0, 2);
    for (int ring = 5; ring >= 1; --ring) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(153, 153, 153, 28));
        painter.drawRoundedRect(shadow.adjusted(-ring, -ring, ring, ring), ring, ring);
    }
    painter.restore();
    painter.drawImage(*target, picture);
    painter.end();
    return result;
}
