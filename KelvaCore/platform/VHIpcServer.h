#pragma once

#include <QLocalServer>
#include <QObject>

class VHIpcConnection;

// Listens on a filesystem socket in the private runtime folder ($XDG_RUNTIME_DIR/kelva,
// 0700; never the abstract namespace) and hands out connections whose peer is our
// own user. Connections from anyone else are closed unread.
class VHIpcServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHIpcServer)

public:
    explicit VHIpcServer(QObject *parent = nullptr);
    ~VHIpcServer() override;

    // The socket path for a service name ("Q7XK2MMM4R.com.varnhollow.KelvaHelper");
    // empty when the private folder cannot be made.
    static QString socketPath(const QString &serviceName);

    // Replaces a stale socket file: call it only while holding the program's
    // single-instance lock, so no live server is taken over.
    [[nodiscard]] bool listen(const QString &path, QString *error = nullptr);
    void close();

Q_SIGNALS:
    void newConnection(VHIpcConnection *connection);

private:
    QLocalServer m_server;
};
