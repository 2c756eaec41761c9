#pragma once

#include <QObject>
#include <QStringList>

class Defaults;
class VHHelperProxy;

// Sends the helper the whole set of forwarded settings whenever one of them
// changes, from whatever source: one send per change. The send returns at once;
// the helper link delivers it on its own thread.
class VHPreferencesForwarder final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHPreferencesForwarder)

public:
    VHPreferencesForwarder(Defaults &defaults, VHHelperProxy &helper, QObject *parent = nullptr);

    // The six settings the helper acts on, in the order they are observed.
    static QStringList forwardedKeys();

private:
    void valueChanged(const QString &key);

    VHHelperProxy &m_helper;
};
