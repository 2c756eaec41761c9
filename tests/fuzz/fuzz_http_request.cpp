// Feeds arbitrary bytes, in arbitrary pieces, to the request parser, and every
// complete body through the dispatch with an in-memory store and a window that
// closes at once. Nothing may crash, hang or leak.
#include "VHAutoLoginHotKey.h"
#include "VHAutoLoginPolls.h"
#include "VHHttpRequestParser.h"
#include "VHInteraction.h"
#include "VHInteractionHandOff.h"
#include "VHInteractionViews.h"
#include "VHLoginSource.h"
#include "VHRequestDispatcher.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

namespace {

class Source final : public VHLoginSource
{
public:
    Source()
    {
        m_folder = VHItem::itemWithTitle(QStringLiteral("Web Logins"), 1);
        for (const char *url : {"https://bank.com", "login.bank.com", "http://[::1]:80/", "weird url"}) {
            VHItemPtr login = VHItem::itemWithTitle(QString::fromUtf8(url), 1001);
            login->setField(QStringLiteral("url"), QString::fromUtf8(url));
            login->setField(QStringLiteral("username"), QStringLiteral("anna"));
            m_folder->childItems().append(login);
        }
    }
    VHHelperLockState lockState() const override { return VHHelperLockState::Unlocked; }
    void forEachFolderChild(const std::function<void(const VHItemPtr &)> &visit) const override
    {
        for (const VHItemPtr &item : m_folder->childItems())
            visit(item);
    }
    VHItemPtr itemByUuid(const QString &uuid) const override
    {
        for (const VHItemPtr &item : m_folder->childItems()) {
            if (item->uuid() == uuid)
                return item;
        }
        return nullptr;
    }
    QStringList neverSaveHosts() const override { return {QStringLiteral("never.example")}; }

private:
    VHItemPtr m_folder;
};

class Views final : public VHInteractionViews
{
public:
    void open(const std::shared_ptr<VHInteraction> &interaction) override { interaction->finish(); }
    void close(const std::shared_ptr<VHInteraction> &) override {}
};

class HotKey final : public VHAutoLoginHotKey
{
public:
    QString frontmostApplication() const override { return QStringLiteral("browser"); }
    void grab() override {}
    void release() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Source source;
    static Views views;
    static HotKey hotKey;
    static VHInteractionHandOff handOff(source, views, std::chrono::milliseconds(0));
    static VHAutoLoginPolls polls(hotKey, std::chrono::milliseconds(0));
    static VHRequestDispatcher *dispatcher = [] {
        auto *made = new VHRequestDispatcher(source, handOff, polls);
        made->setAskToSavePasswords([] { return true; });
        return made;
    }();
    if (size == 0)
        return 0;

    // The first byte picks the size of the pieces the rest arrives in.
    const qsizetype piece = data[0] % 16 + 1;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const qsizetype length = qsizetype(size - 1);
    VHHttpRequestParser parser(19992, VHHttpRequestLimits {4096, 65536});
    for (qsizetype at = 0; at < length && parser.state() == VHHttpRequestParser::State::NeedMore; at += piece)
        parser.feed(bytes + at, std::min(piece, length - at));

    // Whatever the parser made of it, the body also goes to the dispatch directly,
    // so that JSON the parser never completes is tried too.
    const QByteArray body = parser.state() == VHHttpRequestParser::State::Complete
        ? parser.body()
        : QByteArray(bytes, length);
    const QJsonDocument document = QJsonDocument::fromJson(body);
    std::optional<QJsonObject> request;
    if (document.isObject())
        request = document.object();
    const QJsonObject answer = dispatcher->handleRequest(request, nullptr);
    const int status = answer.value(QStringLiteral("resultCode")).toInt();
    if (status != 200 && status != 400 && status != 503)
        __builtin_trap();
    return 0;
}
