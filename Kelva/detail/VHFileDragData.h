#pragma once

#include <QMimeData>
#include <QStringList>
#include <QUrl>

class VHDatabase;

// Attachments dragged out of the attachment view. A drag to another program
// carries file addresses, and files must exist for those; but decrypting every
// dragged attachment when the drag merely starts would write plaintext for
// drags that end nowhere. So the copies are made only when the drop target
// asks for the addresses, into a folder of their own (a unique name in the
// private scratch folder; two attachments of one name get numbered names) that
// the view removes when it closes, and a later start removes if a crash left it.
class VHFileDragData final : public QMimeData
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHFileDragData)

public:
    // `scratch` is the folder to write into, made on first use.
    VHFileDragData(VHDatabase &store, const QStringList &uuids, const QString &scratch);

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;
    const QStringList &uuids() const { return m_uuids; }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    QList<QUrl> decrypt() const;

    VHDatabase &m_store;
    QStringList m_uuids;
    QString m_scratch;
    mutable bool m_done = false;
    mutable QList<QUrl> m_urls;
};
