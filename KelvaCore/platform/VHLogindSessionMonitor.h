#pragma once

#include "VHSessionActivityMonitor.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The logind implementation of VHSessionActivityMonitor: finds this process's
// session (by process id, else by $XDG_SESSION_ID), reads its "Active" property
// and follows its PropertiesChanged signal.
class VHLogindSessionMonitor final : public VHSessionActivityMonitor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHLogindSessionMonitor)

public:
    explicit VHLogindSessionMonitor(QObject *parent = nullptr);

private Q_SLOTS:
    // D-Bus signals can only reach slots named by signature.
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void findSession(bool byProcess);
    void watchSession(const QString &path);
    void readActive();
    void giveUp(const QString &why);

    QString m_sessionPath;
};
