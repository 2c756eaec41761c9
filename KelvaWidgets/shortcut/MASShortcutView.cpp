/*
 * Records a keyboard shortcut from live key events and shows it in a small field. Starting a
 * recording points one shared MASShortcutRecorderMonitor at the view; its application-wide filter
 * then hands key events to the view's handle functions, which show modifiers, refuse, clear or
 * accept. An accepted shortcut goes through setShortcutValue(), which redraws, calls the callback
 * and emits the signal, and only then does recording stop. The monitor serves one view at a time,
 * so the earlier recorder must stop before the next one starts.
 */
#include "MASShortcutView.h"

#include "MASShortcutDefaultsObserver.h"
#include "MASShortcutViewAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <QToolTip>
#include <QWindow>

namespace {

// Process-wide recording state: one recorder records at a time.
QPointer<MASShortcutView> sCurrentRecorder;
std::function<void()> sBeepHandler;
std::function<void(const QString &, const QString &)> sAlertHandler;

void beep()
{
    if (sBeepHandler)
        sBeepHandler();
    else
        QApplication::beep();
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Shift:
        return true;
    default:
        return false;
    }
}

// The modifiers in force after the event: a modifier key's own press or release
// counts, whether or not the platform already reports it.
quint64 flagsAfter(const QKeyEvent &event)
{
    // With Ctrl going down and modifiers() still empty, flags starts at 0, own is Command and the
    // result is Command. On release, modifiers() may still report Ctrl, and clearing own gives 0.
    // For ordinary keys own is 0 and changes nothing.
    quint64 flags = MASShortcut::flagsFromQtModifiers(event.modifiers());
    quint64 own = 0;
    switch (event.key()) {
    case Qt::Key_Control: own = MASShortcut::Command; break;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: own = MASShortcut::Control; break;
    case Qt::Key_Alt: own = MASShortcut::Option; break;
    case Qt::Key_Shift: own = MASShortcut::Shift; break;
    default: break;
    }
    if (event.type() == QEvent::KeyRelease)
        flags &= ~own;
    else
        flags |= own;
    return flags;
}

// An event that yields no shortcut gives NotFound without flags. The flags are then overwritten in
// either case, so a lone modifier press still carries its modifier.
MASShortcut shortcutOf(const QKeyEvent &event)
{
    MASShortcut shortcut = MASShortcut::shortcutWithEvent(event).value_or(MASShortcut(MASShortcut::NotFound, 0));
    shortcut.setModifierFlags(flagsAfter(event));
    return shortcut;
}

} // namespace

// The application-wide key monitor and the window-resign observer of the recorder
// that is recording. Both hold the view weakly.
class MASShortcutRecorderMonitor final : public QObject
{
public:
    // The monitor is never deleted, so a view destroyed late, during exit, can still call forget()
    // on it.
    static MASShortcutRecorderMonitor &instance()
    {
        static auto *monitor = new MASShortcutRecorderMonitor;
        return *monitor;
    }

    // Only a change between on and off touches qApp; passing from one view to another just swaps
    // the pointer. m_monitorActive is kept apart from m_view because the weak pointer turns null
    // by itself while the filter is still installed.
    void setMonitorTarget(MASShortcutView *view)
    {
        const bool on = view != nullptr;
        if (on == m_monitorActive && view == m_view)
            return;
        m_view = view;
        if (on && !m_monitorActive)
            qApp->installEventFilter(this);
        else if (!on && m_monitorActive)
            qApp->removeEventFilter(this);
        m_monitorActive = on;
    }

    void setObserverTarget(MASShortcutView *view)
    {
        m_observed = view;
        if (view && !m_observer)
            m_observer = connect(qApp, &QGuiApplication::focusWindowChanged, this,
                                 &MASShortcutRecorderMonitor::focusWindowChanged);
        else if (!view && m_observer)
            disconnect(std::exchange(m_observer, {}));
    }

    // An already null pointer also counts as this view's, so a filter or connection left behind by
    // a destroyed view is taken down too. Another live view's recording is left alone.
    void forget(MASShortcutView *view)
    {
        if (m_view == view || !m_view)
            setMonitorTarget(nullptr);
        if (m_observed == view || !m_observed)
            setObserverTarget(nullptr);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Key events reach the window first and then its widget: act on the widget's.
        if (!m_view || !watched->isWidgetType())
            return false;
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            return m_view->handleShortcutOverride(static_cast<QKeyEvent *>(event));
        case QEvent::KeyPress:
            return m_view->handleKeyPress(static_cast<QKeyEvent *>(event));
        case QEvent::KeyRelease:
            if (isModifierKey(static_cast<QKeyEvent *>(event)->key())) {
                m_view->handleModifiersChanged(static_cast<QKeyEvent *>(event));
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    // The focus window is null when no window of the application has the focus, which ends
    // recording as well. setRecording(false) disconnects this very slot and clears m_observed, so
    // nothing may use it afterwards.
    void focusWindowChanged(QWindow *focus)
    {
        if (!m_observed)
            return;
        QWidget *top = m_observed->window();
        if (!top->windowHandle() || focus != top->windowHandle())
            m_observed->setRecording(false);
    }

    QPointer<MASShortcutView> m_view;
    bool m_monitorActive = false;
    QPointer<MASShortcutView> m_observed;
    QMetaObject::Connection m_observer;
};

MASShortcutView::MASShortcutView(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    // Tab reaches the recorder, and Space or Return starts recording, as a click does.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    static const bool accessible = [] {
        QAccessible::installFactory(&MASShortcutViewAccessible::factory);
        return true;
    }();
    Q_UNUSED(accessible)
    m_announcedText = displayText();
}

MASShortcutView::~MASShortcutView()
{
    // The observer was given this view, so it goes while the view is still whole; forget() then
    // releases the shared monitor if this view was recording.
    if (m_defaultsObserver)
        m_defaultsObserver->stopObservingShortcutView(false);
    m_defaultsObserver.reset();
    MASShortcutRecorderMonitor::instance().forget(this);
}

// Runs in full on each call, even with an equal value. The member is set first, so the callback
// and the slots read the new value from the view; the callback comes before the signal.
void MASShortcutView::setShortcutValue(const std::optional<MASShortcut> &value)
{
    m_shortcutValue = value;
    displayChanged();
    if (m_shortcutValueChange)
        m_shortcutValueChange(this);
    Q_EMIT shortcutValueChanged();
}

void MASShortcutView::setShortcutPlaceholder(const QString &placeholder)
{
    m_shortcutPlaceholder = placeholder;
    displayChanged();
}

void MASShortcutView::setShortcutValueChange(std::function<void(MASShortcutView *)> change)
{
    m_shortcutValueChange = std::move(change);
}

void MASShortcutView::setRecording(bool recording)
{
    // The earlier recorder stops first because its stop clears the shared monitor; done later, it
    // would switch off the monitoring this view has just begun.
    if (recording && sCurrentRecorder && sCurrentRecorder != this)
        sCurrentRecorder->setRecording(false);
    if (recording)
        sCurrentRecorder = this;
    if (recording && !isEnabled())
        return;
    if (recording == m_recording)
        return;
    m_recording = recording;
    // Modifiers shown during one recording must not remain as the prompt of the next.
    m_shortcutPlaceholder.clear();
    setMonitoring(recording);
    displayChanged();
}

void MASShortcutView::setMonitoring(bool on)
{
    auto &monitor = MASShortcutRecorderMonitor::instance();
    monitor.setMonitorTarget(on ? this : nullptr);
    monitor.setObserverTarget(on ? this : nullptr);
}

void MASShortcutView::setHinting(bool hinting)
{
    if (hinting == m_hinting)
        return;
    m_hinting = hinting;
    displayChanged();
}

void MASShortcutView::setAppearance(int appearance)
{
    if (appearance == m_appearance)
        return;
    m_appearance = appearance;
    update();
}

int MASShortcutView::hintWidth() const
{
    switch (m_appearance) {
    case 1: return 25;
    case 2: return 26;
    default: return 23;
    }
}

// Splits the view into two touching rectangles; either pointer may be null. QRect::right() is the
// last pixel inside, hence the + 1: at width 180 and appearance 0, right() is 179, the strip
// covers x 157 to 179 and the shortcut part 0 to 156. A view narrower than the strip is all strip.
void MASShortcutView::getShortcutRect(QRect *shortcutRect, QRect *hintRect) const
{
    const QRect bounds = rect();
    const int hint = qMin(hintWidth(), bounds.width());
    if (hintRect)
        *hintRect = QRect(bounds.right() - hint + 1, bounds.top(), hint, bounds.height());
    if (shortcutRect)
        *shortcutRect = QRect(bounds.left(), bounds.top(), bounds.width() - hint, bounds.height());
}

bool MASShortcutView::locationInShortcutRect(const QPoint &point) const
{
    QRect shortcutRect;
    getShortcutRect(&shortcutRect, nullptr);
    return shortcutRect.contains(point);
}

bool MASShortcutView::locationInHintRect(const QPoint &point) const
{
    QRect hintRect;
    getShortcutRect(nullptr, &hintRect);
    return hintRect.contains(point);
}

QString MASShortcutView::stringForToolTip(const QPoint &point) const
{
    if (!m_shortcutValue || m_recording || !isEnabled())
        return {};
    if (locationInHintRect(point))
        return tr("Delete shortcut");
    if (locationInShortcutRect(point))
        return tr("Click to record new shortcut");
    return {};
}

// Decides by value held, then recording, then hinting, then placeholder. With no value, while
// recording, the pointer on the strip gives Cancel; off the strip, held modifiers show as the
// placeholder, and without one it is Type Shortcut.
QString MASShortcutView::displayText() const
{
    if (!m_shortcutValue) {
        if (!m_recording)
            return tr("Record Shortcut");
        if (m_hinting)
            return tr("Cancel");
        return m_shortcutPlaceholder.isEmpty() ? tr("Type Shortcut") : m_shortcutPlaceholder;
    }
    if (!m_recording)
        return m_shortcutValue->nativeText();
    if (m_hinting)
        return tr("Use Old Shortcut");
    return m_shortcutPlaceholder.isEmpty() ? tr("Type New Shortcut") : m_shortcutPlaceholder;
}

void MASShortcutView::displayChanged()
{
    update();
    // Screen readers hear the field change as a user sees it: its text, and the
    // shortcut it holds (its value). Unlabelled, the shown text is its name too.
    const QString shown = displayText();
    if (shown != m_announcedText) {
        // The announced text is replaced before the event goes out, so a listener that leads back
        // here finds no difference and does not announce it again.
        const QString before = std::exchange(m_announcedText, shown);
        QAccessibleTextUpdateEvent textEvent(this, 0, before, shown);
        QAccessible::updateAccessibility(&textEvent);
        if (accessibleName().isEmpty()) {
            QAccessibleEvent nameEvent(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&nameEvent);
        }
    }
    const QString value = m_shortcutValue ? m_shortcutValue->nativeText() : QString();
    if (value != m_announcedValue) {
        m_announcedValue = value;
        QAccessibleValueChangeEvent valueEvent(this, value);
        QAccessible::updateAccessibility(&valueEvent);
    }
}

QSize MASShortcutView::sizeHint() const
{
    return {180, 22};
}

void MASShortcutView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = width();
    const qreal h = height();
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.fillPath(frame, Qt::white);
    painter.setPen(hasFocus() ? QPen(palette().color(QPalette::Highlight), 2) : QPen(Qt::lightGray));
    painter.drawPath(frame);

    painter.setPen(isEnabled() ? Qt::black : Qt::gray);
    const QRectF textRect(0, 0, m_shortcutValue ? w - h : w, h);
    painter.drawText(textRect, Qt::AlignCenter, displayText());

    if (m_shortcutValue) {
        const QRect square(qRound(w - h), 0, qRound(h), qRound(h));
        const QIcon clear = style()->standardIcon(QStyle::SP_LineEditClearButton, nullptr, this);
        clear.paint(&painter, square.adjusted(4, 4, -4, -4));
    }
}

void MASShortcutView::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled() || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // Holding a value, an idle view records on the main part and clears on the strip; without one,
    // a click anywhere starts recording. While recording, just the strip has an effect, and it
    // stops with the value kept.
    if (m_shortcutValue) {
        if (m_recording) {
            if (locationInHintRect(point))
                setRecording(false);
        } else if (locationInShortcutRect(point)) {
            setRecording(true);
        } else {
            setShortcutValue(std::nullopt);
        }
    } else if (m_recording) {
        if (locationInHintRect(point))
            setRecording(false);
    } else {
        setRecording(true);
    }
}

void MASShortcutView::keyPressEvent(QKeyEvent *event)
{
    const bool starts = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isEnabled() && !m_recording && starts && event->modifiers() == Qt::NoModifier) {
        setRecording(true);
        return;
    }
    QWidget::keyPressEvent(event);
}

void MASShortcutView::mouseMoveEvent(QMouseEvent *event)
{
    if (isEnabled())
        setHinting(locationInHintRect(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void MASShortcutView::leaveEvent(QEvent *event)
{
    setHinting(false);
    QWidget::leaveEvent(event);
}

void MASShortcutView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // Either direction of the change ends recording. A disabled view ignores mouse moves for
        // hinting, so the hint is dropped here or it would stay.
        if (!isEnabled())
            setHinting(false);
        setRecording(false);
        update();
    }
    QWidget::changeEvent(event);
}

bool MASShortcutView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = stringForToolTip(help->pos());
        if (text.isNull())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

bool MASShortcutView::handleShortcutOverride(QKeyEvent *event)
{
    // Command-W and Command-Q go on to the application's own shortcuts.
    if (shortcutOf(*event).shouldBypass()) {
        // Recording ends at this early stage, which removes the filter before the key press
        // follows, so the press takes its normal way.
        setRecording(false);
        return false;
    }
    event->accept(); // keeps menu shortcuts from firing: the key press comes to us instead
    return true;
}

// The first matching test decides. Codes 51 and 117 clear the value and 53 keeps it, both ending
// the recording whatever modifiers are held, since just the key code is compared. Bypassed
// combinations end it and travel on. Everything else is consumed, and an incomplete, invalid or
// taken combination leaves recording on.
bool MASShortcutView::handleKeyPress(QKeyEvent *event)
{
    const MASShortcut shortcut = shortcutOf(*event);
    const quint64 code = shortcut.keyCode();
    if (code == 51 || code == 117) {
        setShortcutValue(std::nullopt);
        setRecording(false);
        return true;
    }
    if (code == 53) {
        setRecording(false);
        return true;
    }
    if (shortcut.shouldBypass()) {
        setRecording(false);
        return false;
    }
    if (shortcut.keyCodeString().isEmpty()) {
        setShortcutPlaceholder(MASShortcut::modifiersNativeText(shortcut.modifierFlags()));
        return true;
    }
    if (!shortcut.isValid()) {
        beep();
        return true;
    }
    VHError error;
    if (shortcut.isTakenError(&error)) {
        showTakenAlert(shortcut, error);
        return true;
    }
    setShortcutValue(shortcut);
    setRecording(false);
    return true;
}

void MASShortcutView::handleModifiersChanged(QKeyEvent *event)
{
    setShortcutPlaceholder(MASShortcut::modifiersNativeText(flagsAfter(*event)));
}

void MASShortcutView::showTakenAlert(const MASShortcut &shortcut, const VHError &error)
{
    // Listening is suspended before the alert opens: the filter would otherwise swallow keys meant
    // for the box, and the focus moving to it would end the recording.
    setMonitoring(false);
    const QString title = tr("The key combination %1 cannot be used").arg(shortcut.nativeText());
    const auto answered = [this] {
        setShortcutPlaceholder(QString());
        // Recording may have been stopped while the box was open, so listening resumes only if it
        // has not.
        if (m_recording)
            setMonitoring(true);
    };
    if (sAlertHandler) {
        sAlertHandler(title, error.description);
        answered();
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Critical, title, error.description, QMessageBox::NoButton, this);
    box->addButton(tr("OK"), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // With this view as context, the connection goes with the view, and the lambda cannot run on a
    // destroyed one. open() returns at once, so the answer arrives after the caller has moved on.
    connect(box, &QMessageBox::finished, this, answered);
    box->open();
}

void MASShortcutView::setAssociatedUserDefaultsKey(const QString &key, Defaults *defaults)
{
    // The old observer is stopped and destroyed before the new one exists, so two stores never
    // feed one view. With an empty key the view then stays unbound.
    if (m_defaultsObserver) {
        m_defaultsObserver->stopObservingShortcutView(true);
        m_defaultsObserver.reset();
    }
    if (!key.isEmpty())
        m_defaultsObserver = std::make_unique<MASShortcutDefaultsObserver>(this, key, defaults);
}

QString MASShortcutView::associatedUserDefaultsKey() const
{
    return m_defaultsObserver ? m_defaultsObserver->userDefaultsKey() : QString();
}

void MASShortcutView::setBeepHandlerForTesting(std::function<void()> beepHandler)
{
    sBeepHandler = std::move(beepHandler);
}

void MASShortcutView::setAlertHandlerForTesting(std::function<void(const QString &, const QString &)> alert)
{
    sAlertHandler = std::move(alert);
}
