#pragma once

#include "VHHttpRequestHandler.h"
#include "VHItem.h"

#include <functional>

class VHAutoLoginPolls;
class VHInteractionHandOff;
class VHLoginSource;

// The browser-extension protocol: turns one request object into its answer.
// Speaks "protocolVersion" 2; an extension of another version is shown the
// version-mismatch window (except for "waitCommand", served at any version).
// Logins leave it only while the helper is unlocked.
class VHRequestDispatcher final : public VHHttpRequestHandler
{
    Q_DISABLE_COPY_MOVE(VHRequestDispatcher)

public:
    static constexpr int ProtocolVersion = 2;

    VHRequestDispatcher(const VHLoginSource &source, VHInteractionHandOff &handOff, VHAutoLoginPolls &polls);

    // Test seam: whether to offer saving submitted logins (the default reads
    // "AutomaticallyAskToSavePasswords"). Dates come from VHClock.
    void setAskToSavePasswords(std::function<bool()> ask) { m_askToSave = std::move(ask); }

    QJsonObject handleRequest(const std::optional<QJsonObject> &request,
                              const std::shared_ptr<VHCancellation> &clientGone) override;
    // Look-ups while the helper is unlocked and its login index is up to date.
    std::optional<QJsonObject> answerAtOnce(const QJsonObject &request) override;

private:
    QJsonObject openHelperWindow(const QJsonObject &request, const std::shared_ptr<VHCancellation> &clientGone);
    QJsonObject getItemsForUrl(const QJsonObject &request, const std::shared_ptr<VHCancellation> &clientGone);
    QJsonObject getItemByUuid(const QJsonObject &request);
    QJsonObject waitCommand(const QJsonObject &request, const std::shared_ptr<VHCancellation> &clientGone);
    VHItemPtr submittedLogin(const QJsonObject &item, const QString &host) const;
    bool isUnlocked() const;

    const VHLoginSource &m_source;
    VHInteractionHandOff &m_handOff;
    VHAutoLoginPolls &m_polls;
    std::function<bool()> m_askToSave;
};
