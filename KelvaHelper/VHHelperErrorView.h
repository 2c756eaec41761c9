#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// A title and a text the user can only acknowledge: a database that cannot be
// read, or an extension that speaks another protocol version.
class VHHelperErrorView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHHelperErrorView)

public:
    explicit VHHelperErrorView(QWidget *parent = nullptr);

    void setError(const QString &title, const QString &text);
    QString title() const;
    QString text() const;
    void focusButton();

Q_SIGNALS:
    void dismissed();

private:
    QLabel *m_errorTitleTextField;
    QLabel *m_errorTextField;
    QPushButton *m_okButton;
};
