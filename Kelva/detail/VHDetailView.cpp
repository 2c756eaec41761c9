#include "VHDetailView.h"

#include <QLabel>
#include <QVBoxLayout>

VHDetailView::VHDetailView(QObject *parent)
    : VHViewController(parent)
{
    auto *surface = new QWidget;
    setView(surface);
    m_title = new QLabel(surface);
    surface->setObjectName(QStringLiteral("detailView"));
    m_title->setObjectName(QStringLiteral("detailTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(surface);
    layout->addWidget(m_title);
}

void VHDetailView::update()
{
    const VHItemPtr shown = item();
    {
        QMutexLocker locker(&m_editableLock);
        if (shown && !m_editableUUID.isEmpty() && shown->uuid().compare(m_editableUUID, Qt::CaseInsensitive) == 0) {
            setEditMode(true);
            m_editableUUID.clear();
        }
    }
    m_title->setText(shown ? shown->title() : QString());
}

void VHDetailView::setEditableUUID(const QString &uuid)
{
    QMutexLocker locker(&m_editableLock);
    m_editableUUID = uuid;
}

QString VHDetailView::editableUUID() const
{
    QMutexLocker locker(&m_editableLock);
    return m_editableUUID;
}

void VHDetailView::edit()
{
    if (item())
        setEditMode(true);
}

void VHDetailView::save()
{
    setEditMode(false);
}
