#include "VHSidebarView.h"

#include "VHAssert.h"
#include "VHItemView.h"
#include "VHWindow.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListView>
#include <QThread>
#include <QVBoxLayout>

VHSidebarView::VHSidebarView(VHDatabase &store, QObject *parent)
    : VHViewController(parent)
    , m_presenter(store)
{
    auto *surface = new QWidget;
    setView(surface);
    m_searchField = new QLineEdit(surface);
    m_tableView = new QListView(surface);
    surface->setObjectName(QStringLiteral("sidebarView"));
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setAccessibleName(tr("Search"));
    m_searchField->setPlaceholderText(tr("Search"));
    m_searchField->setClearButtonEnabled(true);

    m_tableView->setObjectName(QStringLiteral("folderList"));
    m_tableView->setAccessibleName(tr("Folders"));
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setModel(&m_presenter.model());
    m_tableView->setSelectionModel(m_presenter.selection().selectionModel());
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setUniformItemSizes(true);
    m_tableView->setIconSize(QSize(18, 18));
    m_tableView->setSpacing(1);
    // The folder list takes the keyboard focus like any list, so the folders can
    // be chosen without a mouse.
    m_tableView->setFocusPolicy(Qt::StrongFocus);

    // One white surface behind the search field and the list, margins included.
    surface->setAutoFillBackground(true);
    QPalette white = surface->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    surface->setPalette(white);
    auto *layout = new QVBoxLayout(surface);
    layout->setContentsMargins(6, 6, 0, 0);
    layout->addWidget(m_searchField);
    layout->addWidget(m_tableView);
    QWidget::setTabOrder(m_searchField, m_tableView);

    connect(&m_presenter, &VHSidebarPresenter::selectionChanged, this, [this] {
        if (const QModelIndex current = m_tableView->currentIndex(); current.isValid())
            m_tableView->scrollTo(current);
        Q_EMIT selectionChanged();
    });
    connect(m_searchField, &QLineEdit::textChanged, &m_presenter, &VHSidebarPresenter::setSearchText);
    connect(&m_presenter, &VHSidebarPresenter::searchChanged, this, [this] {
        if (window() && window()->itemView())
            window()->itemView()->update();
    });
}

void VHSidebarView::update()
{
    VH_ASSERT(QThread::currentThread() == qApp->thread(), "update called on a secondary thread");
    m_presenter.update();
}

void VHSidebarView::selectItemWithUID(const QString &uuid)
{
    m_presenter.selectItemWithUID(uuid);
}
