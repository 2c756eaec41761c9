#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QProgressDialog;
class QTimer;
class QWidget;
// What shows while a write of the item or folder commands takes longer than a
// second: a window-modal sheet without a Cancel button that says what runs.
// GUI thread only.
class VHCommandProgress final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHCommandProgress)

public:
    // The sheet opens over the window of `owner` while `busy` says the
    // commands still write.
    VHCommandProgress(std::function<bool()> busy, QWidget &owner, QObject *parent = nullptr);

    // A write that `text` describes started.
    void start(const QString &text);
    // A write finished: with none left running, the sheet goes, or does not come.
    void finish();
    // The sheet, once it was shown.
    QProgressDialog *dialog() const { return m_progress; }

private:
    std::function<bool()> m_busy;
    QWidget &m_owner;
    QProgressDialog *m_progress = nullptr;
    QTimer *m_delay = nullptr;
    QString m_text;
};
