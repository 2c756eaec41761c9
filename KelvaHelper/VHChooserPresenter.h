#pragma once

#include "VHChooserList.h"
#include "VHChooserListModel.h"

#include <QObject>
#include <QSet>
#include <QThreadPool>

class VHLoginSource;
class VHPreviewCache;
class VHUrlOpener;

// The login chooser without its widgets: what it lists (rebuilt off the GUI
// thread whenever the host, the kind or the search text changes, or the store
// reloaded), which row is chosen, and the edit address. GUI thread.
class VHChooserPresenter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHChooserPresenter)

public:
    // `icons` may be null: the rows keep their types' images.
    VHChooserPresenter(const VHLoginSource &source, VHUrlOpener &urlOpener, VHPreviewCache *icons,
                       QObject *parent = nullptr);
    ~VHChooserPresenter() override;

    VHChooserListModel *model() { return &m_model; }
    const VHChooserList::Query &query() const { return m_query; }

    void setHostName(const QString &hostName);
    void setKind(qint64 kind); // a VHChooserList::Kind; kept for the helper's life
    void setSearchText(const QString &text);
    // Builds the rows again for the current query; listReady() follows.
    void refresh();
    bool isBuilding() const { return m_building > 0; }

    // The record of a choosable row, to hand back; null for a separator or no row.
    VHItemPtr itemAt(int row) const;
    // Asks the main program to open the row's item for editing. The chooser stays open.
    bool edit(int row);

Q_SIGNALS:
    void listReady();
    void kindChanged(qint64 kind);

private:
    void rowsBuilt(quint64 generation, QList<VHChooserRow> rows);
    void requestIcons();

    const VHLoginSource &m_source;
    VHUrlOpener &m_urlOpener;
    VHPreviewCache *m_icons;
    VHChooserListModel m_model;
    VHChooserList::Query m_query;
    QThreadPool m_pool;
    quint64 m_generation = 0;
    int m_building = 0;
    QSet<QString> m_iconsRequested;
};
