#include "VHClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

namespace {

class VHSystemClipboard final : public VHClipboard
{
public:
    using VHClipboard::VHClipboard;

    quint64 setText(const QString &text, Content content) override
    {
        auto *data = new QMimeData;
        data->setText(text);
        if (content == Content::Secret)
            data->setData(secretHintType(), QByteArrayLiteral("secret"));
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
        m_ours = data;
        m_text = text;
        return ++m_copy;
    }

    bool holdsCopy(quint64 copy) const override
    {
        if (!m_ours || copy == 0 || copy != m_copy)
            return false;
        // The clipboard hands back the object we gave it for as long as nobody
        // replaced it; the text makes sure it is still that copy.
        const QMimeData *current = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        return current == m_ours && current->text() == m_text;
    }

    void clear() override
    {
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        m_ours = nullptr;
        m_text.clear();
    }

private:
    QPointer<QMimeData> m_ours; // owned by the clipboard
    QString m_text;
    quint64 m_copy = 0; // the number of the copy m_ours holds
};

} // namespace

std::unique_ptr<VHClipboard> VHClipboard::createSystemClipboard(QObject *parent)
{
    return std::make_unique<VHSystemClipboard>(parent);
}
