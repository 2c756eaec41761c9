/*
 * Shows the setting for saving web passwords, a button for the extensions page and the list of
 * sites where passwords are never saved. The list is filled by a job that reads the store, and is
 * rebuilt when the store reports changed hosts and after each deletion job. Key presses in the
 * list reach eventFilter, which passes the selected uuids to deleteHosts. Uuids, not item pointers
 * or row numbers, link the list to the store, because both may be reloaded in between.
 */
#include "VHExtensionsPane.h"

#include "Defaults.h"
#include "VHDatabase.h"
#include "VHHostListModel.h"
#include "VHPreferencesJobs.h"
#include "VHSettingsKeys.h"
#include "VHUrlOpener.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <mutex>

VHExtensionsPane::VHExtensionsPane(const VHPreferencesServices &services, VHPreferencesJobs &jobs, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_jobs(jobs)
    , m_model(new VHHostListModel(this))
    , m_table(new QListView(this))
    , m_askToSave(new QCheckBox(tr("&Ask to save passwords typed into web pages"), this))
    , m_extensionsButton(new QPushButton(tr("&Get Browser Extensions…"), this))
{
    setObjectName(QStringLiteral("extensionsView"));
    setAccessibleName(tr("Extensions"));

    m_askToSave->setObjectName(QStringLiteral("askToSavePasswordsCheckbox"));
    m_askToSave->setAccessibleName(tr("Ask to save passwords typed into web pages"));
    m_askToSave->setChecked(services.defaults.boolValue(VHSettingsKeys::AutomaticallyAskToSavePasswords));
    connect(m_askToSave, &QCheckBox::toggled, this, [this](bool on) {
        // Showing a value changed elsewhere is no change of our own.
        if (m_services.defaults.boolValue(VHSettingsKeys::AutomaticallyAskToSavePasswords) != on)
            m_services.defaults.setValue(VHSettingsKeys::AutomaticallyAskToSavePasswords, on);
    });
    // Keeps the check box in step with changes made elsewhere. The toggled handler then finds the
    // setting already equal and writes nothing, which ends the round trip.
    connect(&services.defaults, &Defaults::valueChanged, this, [this](const QString &key) {
        if (key == VHSettingsKeys::AutomaticallyAskToSavePasswords)
            m_askToSave->setChecked(m_services.defaults.boolValue(VHSettingsKeys::AutomaticallyAskToSavePasswords));
    });

    m_extensionsButton->setObjectName(QStringLiteral("openExtensionsPageButton"));
    m_extensionsButton->setAccessibleName(tr("Get Browser Extensions"));
    connect(m_extensionsButton, &QPushButton::clicked, this,
            [this] { m_services.urlOpener.openUrl(QUrl(extensionsPage())); });

    auto *label = new QLabel(tr("&Never save passwords on these sites:"), this);
    label->setObjectName(QStringLiteral("blacklistLabel"));
    label->setBuddy(m_table);
    auto *hint = new QLabel(tr("Select a site and press Delete to be asked again on it."), this);
    hint->setObjectName(QStringLiteral("blacklistHint"));
    hint->setEnabled(false);
    m_table->setObjectName(QStringLiteral("blacklistTableView"));
    m_table->setAccessibleName(tr("Sites where passwords are never saved"));
    m_table->setAccessibleDescription(hint->text());
    m_table->setModel(m_model);
    // Several sites can be selected and deleted with one key press, so the methods below work on
    // lists of uuids.
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The row the keyboard is on is the selected one: a list reached with Tab
    // shows a current row, and the commands act on what is shown.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        if (current.isValid() && !m_table->selectionModel()->hasSelection())
            m_table->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
    });
    m_table->setMinimumHeight(160);
    // The filter sees key presses before the list view does, which lets the pane handle Delete
    // without a subclass of the view.
    m_table->installEventFilter(this);

    // Tab goes in reading order.
    const QList<QWidget *> order{m_askToSave, m_extensionsButton, m_table};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_askToSave);
    layout->addWidget(m_extensionsButton, 0, Qt::AlignLeft);
    layout->addSpacing(8);
    layout->addWidget(label);
    layout->addWidget(m_table, 1);
    layout->addWidget(hint);

    // The helper adds hosts while the window is open; the store reloads them on
    // its update thread and says so there.
    connect(&services.store, &VHDatabase::hostItemsUpdated, this, &VHExtensionsPane::updateBlacklistTableView,
            Qt::QueuedConnection);
}

QString VHExtensionsPane::extensionsPage()
{
    return QStringLiteral("https://www.varnhollow.com/kelva/extensions/");
}

void VHExtensionsPane::updateBlacklistTableView()
{
    // Numbers the request, so that its result can be recognised as outdated. With two quick
    // updates, 1 and 2, only the result carrying 2 is shown, whichever finishes first.
    const quint64 generation = ++m_generation;
    VHDatabase &store = m_services.store;
    m_jobs.run(
        [&store] {
            // If the hosts cannot be read, the list becomes empty; no error is reported from here.
            return VHJobResult{true, {},
                               QVariant::fromValue(VHHostListModel::rowsFromHostItems(
                                   store.hostItems().value_or(QList<VHHostItemPtr>())))};
        },
        [this, generation](const VHJobResult &result) {
            if (generation != m_generation)
                return;
            // Read before setRows, since replacing the rows can clear the selection.
            const QStringList selected = selectedUuids();
            m_model->setRows(result.value.value<QList<VHHostRow>>());
            for (int row = 0; row < m_model->rowCount(); ++row) {
                // Select adds to what is already selected. ClearAndSelect would leave only the
                // last matching row of a multiple selection.
                if (selected.contains(m_model->rows().at(row).uuid))
                    m_table->selectionModel()->select(m_model->index(row), QItemSelectionModel::Select);
            }
            Q_EMIT listUpdated();
        });
}

QStringList VHExtensionsPane::selectedUuids() const
{
    QStringList uuids;
    const QModelIndexList rows = m_table->selectionModel()->selectedIndexes();
    for (const QModelIndex &index : rows)
        uuids.append(index.data(VHHostListModel::UuidRole).toString());
    return uuids;
}

// Looks the hosts up again by uuid in a job, deletes those it finds and then rebuilds the list. An
// empty list or a locked database ends it before any job starts, and hostsDeleted is not emitted
// then.
void VHExtensionsPane::deleteHosts(const QStringList &uuids)
{
    if (uuids.isEmpty() || m_jobs.refuseWhileLocked())
        return;
    VHDatabase &store = m_services.store;
    m_jobs.run(
        [&store, uuids] {
            // The lock covers both the lookup and the deletion, so that another thread that takes
            // it cannot replace the items between the two steps.
            std::lock_guard locked(store);
            QList<VHHostItemPtr> doomed;
            for (const VHHostItemPtr &item : store.hostItems().value_or(QList<VHHostItemPtr>())) {
                // A uuid alone is not enough: the item must also be of the blacklisted type, so
                // host items of other types are never deleted from here. Uuids that the store no
                // longer holds simply match nothing.
                if (item && item->type() == VHHostItemTypeBlacklisted && uuids.contains(item->uuid()))
                    doomed.append(item);
            }
            VHJobResult result;
            // When nothing matched, the store is not called and the result keeps its initial
            // state.
            if (!doomed.isEmpty())
                result.ok = store.deleteHostItems(doomed, &result.error);
            return result;
        },
        [this](const VHJobResult &result) {
            // A failure shows in the list: it still holds what the store holds.
            updateBlacklistTableView();
            Q_EMIT hostsDeleted(result.ok);
        });
}

bool VHExtensionsPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only the plain keys count. Shift+Delete, for example, carries a modifier and goes on to
        // the list view.
        if ((key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) && key->modifiers() == Qt::NoModifier) {
            deleteHosts(selectedUuids());
            // The key press is used up even when nothing is selected, so the list view does not
            // act on it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
