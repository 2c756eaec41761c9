#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

// What the save and the update panel share: a heading, a line about the login,
// room for the panel's own fields, the failure line, and the three answers. The
// panel's own answer is the default: Return gives it; Escape is the window's.
class VHLoginPanel : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHLoginPanel)

public:
    ~VHLoginPanel() override;

    // While the store writes, the answers wait; the keyboard stays where it is.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void showFailure(const QString &message);
    QString failure() const;

    QPushButton *acceptButton() const { return m_acceptButton; }

Q_SIGNALS:
    void accepted();      // save, or update
    void notNowRequested();
    void neverRequested(); // never for this site

protected:
    VHLoginPanel(const QString &objectName, const QString &acceptText, QWidget *parent);
    void setHeading(const QString &heading, const QString &detail);
    QVBoxLayout *fieldsLayout() const { return m_fields; }
    // Tab goes through `fields` in this order, then through the answers.
    void setFieldsTabOrder(const QList<QWidget *> &fields);
    void clearFailure();
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *m_heading;
    QLabel *m_detail;
    QVBoxLayout *m_fields;
    QLabel *m_failure;
    QPushButton *m_acceptButton;
    QPushButton *m_notNowButton;
    QPushButton *m_neverButton;
    bool m_busy = false;
};
