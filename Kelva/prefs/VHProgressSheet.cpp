#include "VHProgressSheet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QThread>

VHProgressSheet::VHProgressSheet(QWidget *window)
    : QDialog(window)
    , m_text(new QLabel(this))
    , m_spinner(new QProgressBar(this))
{
    setObjectName(QStringLiteral("progressSheet"));
    setAccessibleName(tr("Progress"));
    setWindowModality(Qt::WindowModal);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    m_text->setObjectName(QStringLiteral("progressTextField"));
    m_spinner->setObjectName(QStringLiteral("backupProgressIndicator"));
    m_spinner->setAccessibleName(tr("Working"));
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedWidth(120);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_spinner);
    layout->addWidget(m_text, 1);
    setMinimumWidth(360);
}

void VHProgressSheet::begin(const QString &text)
{
    m_text->setText(text);
    m_text->setAccessibleName(text);
    setWindowTitle(text);
    open();
}

void VHProgressSheet::end()
{
    QDialog::accept();
}

QString VHProgressSheet::text() const
{
    return m_text->text();
}

void VHProgressSheet::reject()
{
}

void VHProgressSheet::run(VHPreferencesJobs &jobs, const QString &text, int minimumMs, VHPreferencesJobs::Work work,
                          VHPreferencesJobs::Done done)
{
    // The keyboard focus comes back to the control that started the work.
    QPointer<QWidget> focus = QApplication::focusWidget();
    begin(text);
    jobs.run(
        [work = std::move(work), minimumMs] {
            QElapsedTimer shown;
            shown.start();
            VHJobResult result = work();
            const qint64 rest = minimumMs - shown.elapsed();
            if (rest > 0)
                QThread::msleep(static_cast<unsigned long>(rest));
            return result;
        },
        [this, focus, done = std::move(done)](const VHJobResult &result) {
            end();
            if (focus && focus->isEnabled() && focus->isVisible())
                focus->setFocus(Qt::OtherFocusReason);
            if (done)
                done(result);
        });
}
