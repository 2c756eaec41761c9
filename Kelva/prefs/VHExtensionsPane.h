#pragma once

#include "VHPreferencesServices.h"

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QListView;
class QPushButton;
class VHHostListModel;
class VHPreferencesJobs;

// The Extensions pane: asking to save passwords typed into web pages, the page
// with the browser extensions, and the hosts on which no login is to be saved.
// Backspace or Delete in the list removes the selected hosts, so that the
// helper offers to save logins on them again.
class VHExtensionsPane final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHExtensionsPane)

public:
    VHExtensionsPane(const VHPreferencesServices &services, VHPreferencesJobs &jobs, QWidget *parent = nullptr);

    static QString extensionsPage();

    // Rebuilds the list off the GUI thread; a result older than the newest
    // request is dropped.
    void updateBlacklistTableView();
    // Deletes the hosts with these uuids, which the store may have reloaded in
    // the meantime: it deletes what it holds under them now.
    void deleteHosts(const QStringList &uuids);
    QStringList selectedUuids() const;

    VHHostListModel *model() const { return m_model; }
    QListView *tableView() const { return m_table; }

Q_SIGNALS:
    void listUpdated();
    void hostsDeleted(bool ok);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const VHPreferencesServices &m_services;
    VHPreferencesJobs &m_jobs;
    VHHostListModel *m_model;
    QListView *m_table;
    QCheckBox *m_askToSave;
    QPushButton *m_extensionsButton;
    quint64 m_generation = 0;
};
