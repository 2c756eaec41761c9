#include "VHItemView.h"

#include "VHAttributedString.h"
#include "VHBroadcasterWindow.h"
#include "VHItemCellView.h"
#include "VHScrollAnchor.h"
#include "VHSidebarView.h"
#include "VHWindow.h"

#include <QGridLayout>
#include <QLabel>
#include <QListView>

static_assert(int(VHRowListModel::InfoRole) == VHItemCellView::InfoRole, "the cells read the models' info line");

VHItemView::VHItemView(VHDatabase &store, QObject *parent)
    : VHViewController(parent)
    , m_presenter(store)
{
    auto *surface = new QWidget;
    setView(surface);
    surface->setObjectName(QStringLiteral("itemView"));
    surface->setAutoFillBackground(true);
    QPalette white = surface->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    surface->setPalette(white);

    m_tableView = new QListView(surface);
    m_tableView->setObjectName(QStringLiteral("itemList"));
    m_tableView->setAccessibleName(tr("Items"));
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setModel(&m_presenter.model());
    m_tableView->setSelectionModel(m_presenter.selection().selectionModel());
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setUniformItemSizes(true);
    m_tableView->setDragEnabled(false);
    m_cellView = new VHItemCellView(m_tableView);
    m_tableView->setItemDelegate(m_cellView);

    m_placeholder = new QLabel(surface);
    m_placeholder->setObjectName(QStringLiteral("placeholderTextfield"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setTextFormat(Qt::RichText);
    m_placeholder->setWordWrap(true);
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont placeholderFont = m_placeholder->font();
    placeholderFont.setPointSizeF(16.0);
    m_placeholder->setFont(placeholderFont);
    m_placeholder->hide();

    auto *layout = new QGridLayout(surface);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView, 0, 0);
    layout->addWidget(m_placeholder, 0, 0, Qt::AlignCenter);

    m_presenter.setSorting(SortByTitle, false);
    setSorting(SortByTitle);
    connect(&m_presenter, &VHItemListPresenter::selectionChanged, this, [this] {
        if (const QModelIndex current = m_tableView->currentIndex(); current.isValid())
            m_tableView->scrollTo(current);
        Q_EMIT selectionChanged();
    });
    connect(&m_presenter, &VHItemListPresenter::rowsApplied, this, &VHItemView::updatePlaceholder);
    // A refill from the other program's changes keeps the rows the user reads in view.
    m_scrollAnchor = new VHScrollAnchor(*m_tableView, m_presenter.model(), this);
    connect(&m_presenter, &VHItemListPresenter::rowsAboutToBeApplied, m_scrollAnchor, &VHScrollAnchor::remember);
    connect(&m_presenter, &VHItemListPresenter::rowsApplied, m_scrollAnchor, &VHScrollAnchor::restore);
}

void VHItemView::update()
{
    const std::optional<VHItemRow> folder = window() ? window()->sidebarView()->selectedItem() : std::nullopt;
    m_presenter.setSorting(sorting(), sortDescending());
    if (!m_presenter.setFolder(folder))
        m_presenter.update();
}

void VHItemView::selectItemWithUID(const QString &uuid)
{
    m_presenter.selectItemWithUID(uuid);
}

VHItemPtr VHItemView::selectedRecord() const
{
    const std::optional<VHItemRow> row = m_presenter.selectedRow();
    return row ? row->record() : nullptr;
}

void VHItemView::makeFirstResponder()
{
    if (auto *main = qobject_cast<VHBroadcasterWindow *>(m_tableView->window()))
        main->makeFirstResponder(m_tableView);
    else
        m_tableView->setFocus();
}

void VHItemView::updatePlaceholder()
{
    const QString text = m_presenter.placeholderText();
    if (text.isEmpty()) {
        m_placeholder->hide();
        m_placeholder->setAccessibleName(QString());
        return;
    }
    // One size for the whole text; the bracketed words stand out by weight.
    QFont bold = m_placeholder->font();
    bold.setPixelSize(QFontInfo(m_placeholder->font()).pixelSize()); // the markup sizes text in pixels
    bold.setWeight(QFont::DemiBold);
    VHAttributedString decorated(text);
    decorated.decorateWithBoldFont(bold);
    decorated.setForegroundColor(QColor::fromRgbF(0.66f, 0.66f, 0.66f));
    m_placeholder->setText(decorated.toHtml());
    // A screen reader reads the words, not the markup.
    m_placeholder->setAccessibleName(decorated.text());
    m_placeholder->show();
}
