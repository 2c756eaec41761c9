#include "VHSidebarView.h"

#include "VHAssert.h"
#include "VHDatabase.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

VHSidebarView::VHSidebarView(VHDatabase &store, QObject *parent)
    : VHViewController(parent)
    , m_store(store)
{
    auto *surface = new QWidget;
    setView(surface);
    m_searchField = new QLineEdit(surface);
    m_list = new QListWidget(surface);
    surface->setObjectName(QStringLiteral("sidebarView"));
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setAccessibleName(tr("Search"));
    m_searchField->setPlaceholderText(tr("Search"));
    m_searchField->setClearButtonEnabled(true);
    m_list->setObjectName(QStringLiteral("folderList"));
    m_list->setAccessibleName(tr("Folders"));
    m_list->setFrameShape(QFrame::NoFrame);
    // One white surface behind the search field and the list, margins included.
    surface->setAutoFillBackground(true);
    QPalette white = surface->palette();
    white.setColor(QPalette::Window, Qt::white);
    surface->setPalette(white);
    auto *layout = new QVBoxLayout(surface);
    layout->setContentsMargins(6, 6, 0, 0);
    layout->addWidget(m_searchField);
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::currentRowChanged, this, &VHSidebarView::selectionChanged);
}

void VHSidebarView::update()
{
    VH_ASSERT(QThread::currentThread() == qApp->thread(), "update called on a secondary thread");
    const QString selected = selectedItem() ? selectedItem()->uuid() : QString();
    {
        std::lock_guard locked(m_store);
        m_folders = m_store.folderItems();
    }
    std::stable_sort(m_folders.begin(), m_folders.end(),
                     [](const VHItemPtr &a, const VHItemPtr &b) { return a->sortIndex() < b->sortIndex(); });
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    for (const VHItemPtr &folder : std::as_const(m_folders))
        m_list->addItem(folder->title());
    if (!selected.isEmpty())
        selectItemWithUID(selected);
    Q_EMIT selectionChanged();
}

void VHSidebarView::selectItemWithUID(const QString &uuid)
{
    if (uuid.isEmpty())
        return;
    for (qsizetype i = 0; i < m_folders.size(); ++i) {
        if (m_folders.at(i)->uuid().compare(uuid, Qt::CaseInsensitive) == 0) {
            m_list->setCurrentRow(static_cast<int>(i));
            return;
        }
    }
}

VHItemPtr VHSidebarView::selectedItem() const
{
    const int row = m_list->currentRow();
    return row >= 0 && row < m_folders.size() ? m_folders.at(row) : nullptr;
}
