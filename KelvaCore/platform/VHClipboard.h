#pragma once

#include <QObject>
#include <QString>

#include <memory>

// The desktop's clipboard as Kelva uses it: it puts text there and may later take
// it away again, but only while the clipboard still holds that text. GUI thread only.
class VHClipboard : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHClipboard)

public:
    enum class Content { Plain, Secret };

    using QObject::QObject;
    ~VHClipboard() override = default;

    // Replaces the clipboard's content with `text` and answers the copy's number
    // (never 0). A secret is marked with "x-kde-passwordManagerHint: secret", so
    // clipboard managers keep no history of it.
    virtual quint64 setText(const QString &text, Content content) = 0;
    // Whether the clipboard still holds the copy with this number: false once
    // anything else was copied, in this program or another one.
    virtual bool holdsCopy(quint64 copy) const = 0;
    // Empties the clipboard, whatever it holds.
    virtual void clear() = 0;

    static QString secretHintType() { return QStringLiteral("x-kde-passwordManagerHint"); }

    // The clipboard selection of the program's QGuiApplication (not the X primary selection).
    static std::unique_ptr<VHClipboard> createSystemClipboard(QObject *parent = nullptr);
};
