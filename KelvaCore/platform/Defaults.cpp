/*
 * Serves typed settings from an INI file laid over an in-memory map of fallbacks. The typed
 * getters go through value() and then convert what it returns, because INI text has lost its
 * original type. One mutex guards both the settings object and the map; it is not recursive, so no
 * method may call another locking method while it holds it. Writers change the settings under the
 * lock and announce the key after releasing it.
 */
#include "Defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace {

QString &customFile()
{
    static QString path;
    return path;
}

// The application name is read when standard() first runs, so it must be set before then; a later
// change does not move the file.
QString defaultFile()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                           + QStringLiteral("/kelva");
    return folder + u'/' + QCoreApplication::applicationName() + QStringLiteral(".conf");
}

// Booleans and numbers come back from the INI file as text.
qint64 toInteger(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.compare(u"true", Qt::CaseInsensitive) == 0)
            return 1;
        if (text.compare(u"false", Qt::CaseInsensitive) == 0)
            return 0;
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (ok)
            return n;
        return static_cast<qint64>(text.toDouble());
    }
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return static_cast<qint64>(value.toDouble());
    return value.toLongLong();
}

} // namespace

Defaults &Defaults::standard()
{
    static Defaults *instance = [] {
        const QString path = customFile().isEmpty() ? defaultFile() : customFile();
        auto *d = new Defaults(path);
        // The first call may come from a worker thread, so the object moves to the application's
        // thread, where notify() then emits. Without an application object it stays on the calling
        // thread.
        if (auto *app = QCoreApplication::instance())
            d->moveToThread(app->thread());
        return d;
    }();
    return *instance;
}

void Defaults::setSettingsFile(const QString &path)
{
    customFile() = path;
}

Defaults::Defaults(const QString &settingsFile, QObject *parent)
    : QObject(parent)
{
    QDir().mkpath(QFileInfo(settingsFile).absolutePath());
    m_settings = std::make_unique<QSettings>(settingsFile, QSettings::IniFormat);
}

Defaults::~Defaults() = default;

void Defaults::registerDefaults(const QVariantMap &defaults)
{
    QMutexLocker locker(&m_mutex);
    // Registering again replaces fallbacks key by key; keys missing from the new map keep theirs.
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariant Defaults::registeredValue(const QString &key) const
{
    QMutexLocker locker(&m_mutex);
    return m_registered.value(key);
}

QVariant Defaults::value(const QString &key) const
{
    QMutexLocker locker(&m_mutex);
    // Asking contains() first lets a stored empty or zero value win over a registered one.
    if (m_settings->contains(key))
        return m_settings->value(key);
    return m_registered.value(key);
}

bool Defaults::isStored(const QString &key) const
{
    QMutexLocker locker(&m_mutex);
    return m_settings->contains(key);
}

bool Defaults::boolValue(const QString &key) const
{
    return integerValue(key) != 0;
}

qint64 Defaults::integerValue(const QString &key) const
{
    return toInteger(value(key));
}

double Defaults::doubleValue(const QString &key) const
{
    const QVariant v = value(key);
    // QVariant would turn the word "true" into 0.0, so both words are matched before the general
    // conversion.
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString().trimmed();
        if (text.compare(u"true", Qt::CaseInsensitive) == 0)
            return 1;
        if (text.compare(u"false", Qt::CaseInsensitive) == 0)
            return 0;
    }
    return v.toDouble();
}

QString Defaults::stringValue(const QString &key) const
{
    const QVariant v = value(key);
    return v.canConvert<QString>() ? v.toString() : QString();
}

QByteArray Defaults::dataValue(const QString &key) const
{
    const QVariant v = value(key);
    // Text is not converted: a QString value gives an empty array, not its characters as bytes.
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

void Defaults::setValue(const QString &key, const QVariant &value)
{
    {
        QMutexLocker locker(&m_mutex);
        m_settings->setValue(key, value);
    }
    // Called with the lock released, because a slot run directly may read the store again and
    // would deadlock.
    notify(key);
}

void Defaults::remove(const QString &key)
{
    {
        QMutexLocker locker(&m_mutex);
        m_settings->remove(key);
    }
    notify(key);
}

void Defaults::sync()
{
    QMutexLocker locker(&m_mutex);
    m_settings->sync();
}

QString Defaults::fileName() const
{
    QMutexLocker locker(&m_mutex);
    return m_settings->fileName();
}

void Defaults::notify(const QString &key)
{
    // On the store's own thread the slots run before setValue() or remove() returns. From another
    // thread the emission is only queued, so a listener may already read a newer value.
    if (QThread::currentThread() == thread())
        Q_EMIT valueChanged(key);
    else
        QMetaObject::invokeMethod(this, [this, key] { Q_EMIT valueChanged(key); }, Qt::QueuedConnection);
}
