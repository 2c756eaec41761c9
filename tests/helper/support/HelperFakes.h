#pragma once

#include "VHAutoLoginHotKey.h"
#include "VHInteraction.h"
#include "VHInteractionViews.h"
#include "VHLoginSource.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// A store as the extension side sees it: folders with their children, a lock
// state and never-save hosts, all in memory.
class FakeLoginSource final : public VHLoginSource
{
public:
    VHHelperLockState lockState() const override;
    void forEachFolderChild(const std::function<void(const VHItemPtr &)> &visit) const override;
    VHItemPtr itemByUuid(const QString &uuid) const override;
    QStringList neverSaveHosts() const override;
    // With setKeepsIndex(true): an index of the logins as they stand.
    std::shared_ptr<const VHLoginIndex> currentLoginIndex() const override;

    void setLockState(VHHelperLockState state);
    // Whether an up-to-date index is kept (none by default: look-ups walk).
    void setKeepsIndex(bool keeps);
    VHItemPtr addFolder(const QString &title = QStringLiteral("Web Logins"));
    void addChild(const VHItemPtr &folder, const VHItemPtr &item);
    VHItemPtr addLogin(const QString &url, const QString &username = QStringLiteral("user"),
                       const QString &password = QStringLiteral("secret"), qint64 dateTrashed = 0);
    void addNeverSaveHost(const QString &host);
    int walks() const;

private:
    mutable std::mutex m_mutex;
    VHHelperLockState m_lockState = VHHelperLockState::Unlocked;
    VHItemList m_folders;
    QStringList m_neverSave;
    mutable int m_walks = 0;
    bool m_keepsIndex = false;
};

// A web login as the store holds it.
VHItemPtr makeWebLogin(const QString &url, const QString &username, const QString &password,
                       qint64 dateTrashed = 0);

// The helper window: records what it was asked to show and lets the test (or a
// behaviour set up front) end each interaction.
class FakeViews final : public VHInteractionViews
{
public:
    using Behaviour = std::function<void(const std::shared_ptr<VHInteraction> &)>;

    void open(const std::shared_ptr<VHInteraction> &interaction) override;
    void close(const std::shared_ptr<VHInteraction> &interaction) override;

    // Runs on open(), on the request thread; by default the window stays open.
    void setBehaviour(Behaviour behaviour);
    // The interaction opened most recently, waiting up to `timeout` for one to open.
    std::shared_ptr<VHInteraction> waitForOpen(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    QList<VHHelperWindowMode> openedModes() const;
    int openCount() const;
    int closeCount() const;
    int maxShownAtOnce() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_opened;
    Behaviour m_behaviour;
    std::shared_ptr<VHInteraction> m_last;
    QList<VHHelperWindowMode> m_modes;
    QList<std::shared_ptr<VHInteraction>> m_all;
    int m_closes = 0;
    int m_maxShown = 0;
};

class FakeHotKey final : public VHAutoLoginHotKey
{
public:
    QString frontmostApplication() const override;
    void grab() override;
    void release() override;

    void setFrontmost(const QString &application);
    bool isGrabbed() const;

private:
    mutable std::mutex m_mutex;
    QString m_frontmost;
    bool m_grabbed = false;
};

// One exchange with a server over a real socket.
struct HttpReply
{
    bool answered = false; // false: the connection was closed without an answer
    int status = 0;
    QByteArray statusLine;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QJsonObject json() const;
};

// Checks `condition` every few milliseconds on this thread, without running an
// event loop (the servers under test run on threads of their own), until it
// holds or `timeout` passed; returns whether it holds. The timeout is only
// reached when something is wrong, so it is generous: a loaded machine is slow.
bool pollUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = std::chrono::seconds(30));

namespace RawClient {
int connectTo(quint16 port); // -1 on failure
bool sendAll(int fd, const QByteArray &bytes);
// Reads until the server closes (or the timeout passes) and parses the answer.
HttpReply readReply(int fd, std::chrono::milliseconds timeout = std::chrono::seconds(30));
HttpReply exchange(quint16 port, const QByteArray &request, int chunkSize = 0);
QByteArray request(quint16 port, const QByteArray &body, const QByteArray &extraHeaders = {});
QByteArray jsonRequest(quint16 port, const QJsonObject &object);
HttpReply post(quint16 port, const QJsonObject &object);
} // namespace RawClient
