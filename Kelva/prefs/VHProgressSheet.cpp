#include "VHProgressSheet.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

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
    m_drawn.invalidate();
    m_opened.start();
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
    jobs.run(std::move(work), [this, focus, minimumMs, done = std::move(done)](const VHJobResult &result) {
        const auto finish = [this, focus, done, result] {
            end();
            if (focus && focus->isEnabled() && focus->isVisible())
                focus->setFocus(Qt::OtherFocusReason);
            if (done)
                done(result);
        };
        finishAfterMinimum(minimumMs, finish);
    });
}

void VHProgressSheet::finishAfterMinimum(int minimumMs, const std::function<void()> &finish)
{
    // The time counts from when the sheet was first drawn: the window system
    // shows it a moment after it was opened, and the work may have begun (and
    // ended) before that. A sheet never drawn goes twice the time after it was
    // opened; one that is hidden (behind the lock) shows nobody anything and
    // goes at once, so that it does not come back at the unlock.
    const qint64 rest = m_drawn.isValid() ? minimumMs - m_drawn.elapsed() : 2 * minimumMs - m_opened.elapsed();
    if (rest <= 0 || !isVisible()) {
        finish();
        return;
    }
    QTimer::singleShot(int(std::min<qint64>(rest, minimumMs)), this,
        [this, minimumMs, finish] { finishAfterMinimum(minimumMs, finish); });
}

qint64 VHProgressSheet::msSinceDrawn() const
{
    return m_drawn.isValid() ? m_drawn.elapsed() : -1;
}

void VHProgressSheet::paintEvent(QPaintEvent *event)
{
    if (!m_drawn.isValid())
        m_drawn.start();
    QDialog::paintEvent(event);
}
