#pragma once

#include <QMutex>
#include <QObject>
#include <QSettings>
#include <QVariant>

#include <memory>

// The user-defaults store of one program, over QSettings. Registered defaults are
// held in memory only and are never written; a stored value wins over them.
// Typed getters read what an earlier run wrote: a boolean stored as "true" reads
// back as 1 through integerValue(). Thread-safe; valueChanged() is always emitted
// on the GUI thread.
class Defaults final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Defaults)

public:
    // The process-wide store. Its file is `<config>/kelva/<application name>.conf`,
    // unless setSettingsFile() named another before first use.
    static Defaults &standard();
    static void setSettingsFile(const QString &path);

    // For tests: a store on its own file.
    explicit Defaults(const QString &settingsFile, QObject *parent = nullptr);
    ~Defaults() override;

    void registerDefaults(const QVariantMap &defaults);
    QVariant registeredValue(const QString &key) const;

    QVariant value(const QString &key) const; // stored, else registered, else invalid
    bool isStored(const QString &key) const;
    bool boolValue(const QString &key) const;
    qint64 integerValue(const QString &key) const;
    double doubleValue(const QString &key) const;
    QString stringValue(const QString &key) const;
    QByteArray dataValue(const QString &key) const;

    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    void sync();

    QString fileName() const;

Q_SIGNALS:
    void valueChanged(const QString &key);

private:
    void notify(const QString &key);

    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_registered;
};
