#include "VHItemView.h"

#include "VHBroadcasterWindow.h"
#include "VHDatabase.h"
#include "VHSidebarView.h"
#include "VHWindow.h"

#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

VHItemView::VHItemView(VHDatabase &store, QObject *parent)
    : VHViewController(parent)
    , m_store(store)
{
    auto *surface = new QWidget;
    setView(surface);
    m_list = new QListWidget(surface);
    surface->setObjectName(QStringLiteral("itemView"));
    m_list->setObjectName(QStringLiteral("itemList"));
    m_list->setAccessibleName(tr("Items"));
    m_list->setFrameShape(QFrame::NoFrame);
    auto *layout = new QVBoxLayout(surface);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::currentRowChanged, this, &VHItemView::selectionChanged);
}

void VHItemView::update()
{
    const VHItemPtr folder = window() ? window()->sidebarView()->selectedItem() : nullptr;
    const QString selected = selectedItem() ? selectedItem()->uuid() : QString();
    m_items.clear();
    if (folder) {
        std::lock_guard locked(m_store);
        for (const VHItemPtr &item : folder->childItems()) {
            if (item->dateTrashed() == 0)
                m_items.append(item);
        }
    }
    std::stable_sort(m_items.begin(), m_items.end(), [](const VHItemPtr &a, const VHItemPtr &b) {
        return a->title().localeAwareCompare(b->title()) < 0;
    });
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    for (const VHItemPtr &item : std::as_const(m_items))
        m_list->addItem(item->title());
    selectItemWithUID(selected);
    Q_EMIT selectionChanged();
}

void VHItemView::selectItemWithUID(const QString &uuid)
{
    if (uuid.isEmpty())
        return;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i)->uuid().compare(uuid, Qt::CaseInsensitive) == 0) {
            m_list->setCurrentRow(static_cast<int>(i));
            return;
        }
    }
}

VHItemPtr VHItemView::selectedItem() const
{
    const int row = m_list->currentRow();
    return row >= 0 && row < m_items.size() ? m_items.at(row) : nullptr;
}

void VHItemView::makeFirstResponder()
{
    if (auto *main = qobject_cast<VHBroadcasterWindow *>(m_list->window()))
        main->makeFirstResponder(m_list);
}
