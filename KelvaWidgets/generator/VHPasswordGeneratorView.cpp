/*
 * Shows the password generator's settings as a panel and makes a new password when one of them
 * changes. A control's signal calls a setter of the generator, whose settingChanged signal comes
 * back to the view; the view then saves the settings, refreshes its controls, generates, and
 * either emits the password or shows why there is none. Blocked signals and m_quiet keep the
 * view's own updates out of that loop. The panel also sits next to a line edit, watches that field
 * and its ancestors to follow it, and keeps Tab among its own controls.
 */
#include "VHPasswordGeneratorView.h"

#include "Defaults.h"
#include "VHColoredSliderCell.h"
#include "VHPasswordGenerator.h"
#include "VHPopUpButtonCell.h"
#include "VHSettingsKeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The slider's ordinary range; a longer value in the field widens it.
constexpr int kSliderMinimum = 1;
constexpr int kSliderMaximum = 64;

// The spin box clips what it is given to this range, so a weight outside it shows as the nearest
// end.
QSpinBox *weightBox(const QString &name, const QString &label, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setAccessibleName(label);
    box->setRange(0, int(VHPasswordGenerator::kMaxWeight));
    return box;
}

// Each item carries its code as a quint64. syncControls looks codes up with the same type through
// findData, and the activated handlers read them back with toULongLong.
QComboBox *codeChoice(const QString &name, const QString &label,
    const QList<std::pair<QString, quint64>> &codes, QWidget *parent)
{
    auto *box = new VHPopUpButtonCell(parent);
    // Without a bezel, the chevron is the only sign that the title opens a
    // choice: a plain grey word reads as a label, and a list box on this
    // desktop always shows its arrow.
    box->setDrawArrows(true);
    box->setObjectName(name);
    box->setAccessibleName(label);
    for (const auto &[text, code] : codes)
        box->addItem(text, QVariant::fromValue(code));
    return box;
}

// Counts characters as the generator's length does not see them in UTF-16: a letter followed by an
// emoji outside the basic plane has size 3 but counts 2. A surrogate without its partner counts as
// one.
qint64 codePointCount(const QString &text)
{
    qint64 count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

} // namespace

// Members are initialized in the order the class declares them, so m_advancedView and m_pronView
// have to be declared before the controls that take them as parents.
VHPasswordGeneratorView::VHPasswordGeneratorView(Defaults &defaults, QWidget *parent)
    : QFrame(parent)
    , m_defaults(defaults)
    , m_generator(new VHPasswordGenerator(this))
    , m_lengthSlider(new VHColoredSliderCell(this))
    , m_lengthLabel(new QLabel(this))
    , m_showHideButton(new QToolButton(this))
    , m_pronounceableButton(new QCheckBox(tr("Pronounceable"), this))
    , m_advancedView(new QWidget(this))
    , m_pronView(new QWidget(this))
    , m_uppercase(weightBox(QStringLiteral("generatorUppercaseWeight"), tr("Upper case"), m_advancedView))
    , m_lowercase(weightBox(QStringLiteral("generatorLowercaseWeight"), tr("Lower case"), m_advancedView))
    , m_digits(weightBox(QStringLiteral("generatorDigitsWeight"), tr("Digits"), m_advancedView))
    , m_symbols(weightBox(QStringLiteral("generatorSymbolsWeight"), tr("Symbols"), m_advancedView))
    , m_custom(
          weightBox(QStringLiteral("generatorCustomWeight"), tr("Custom characters weight"), m_advancedView))
    , m_customChars(new QLineEdit(m_advancedView))
    , m_separatorButton(codeChoice(QStringLiteral("generatorSeparatorPopup"), tr("Separator"),
          { { tr("None"), VHPasswordGenerator::kSeparatorNone },
              { tr("Hyphen"), VHPasswordGenerator::kSeparatorHyphen },
              { tr("Digit"), VHPasswordGenerator::kSeparatorDigit },
              { tr("Symbol"), VHPasswordGenerator::kSeparatorSymbol } },
          m_pronView))
    , m_caseButton(codeChoice(QStringLiteral("generatorCasePopup"), tr("Case"),
          { { tr("Mixed"), VHPasswordGenerator::kCaseMixed },
              { tr("Upper"), VHPasswordGenerator::kCaseUpper },
              { tr("Lower"), VHPasswordGenerator::kCaseLower } },
          m_pronView))
    , m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("passwordGenerator"));
    setAccessibleName(tr("Password generator"));
    setFrameShape(QFrame::StyledPanel);
    // The view lies over its siblings in the parent, which would otherwise show through between
    // the controls.
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);

    m_lengthSlider->setObjectName(QStringLiteral("generatorLengthSlider"));
    m_lengthSlider->setAccessibleName(tr("Length"));
    m_lengthSlider->setRange(kSliderMinimum, kSliderMaximum);
    m_lengthSlider->setMinimumWidth(160);
    m_lengthLabel->setObjectName(QStringLiteral("generatorLengthLabel"));
    m_lengthLabel->setAccessibleName(tr("Length"));
    // Room for four digits keeps the slider's width steady while the number goes from 9 to 10 or
    // from 99 to 100.
    m_lengthLabel->setMinimumWidth(m_lengthLabel->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
    m_lengthLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_showHideButton->setObjectName(QStringLiteral("generatorOptionsButton"));
    m_showHideButton->setAccessibleName(tr("Options"));
    m_showHideButton->setText(tr("Options"));
    m_showHideButton->setCheckable(true);
    m_showHideButton->setArrowType(Qt::RightArrow);
    m_showHideButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_showHideButton->setAutoRaise(true);
    // A tool button takes focus by Tab but not by click on its own; this adds the click.
    m_showHideButton->setFocusPolicy(Qt::StrongFocus);
    m_pronounceableButton->setObjectName(QStringLiteral("generatorPronounceableButton"));
    m_pronounceableButton->setAccessibleName(tr("Pronounceable"));
    m_customChars->setObjectName(QStringLiteral("generatorCustomCharacters"));
    m_customChars->setAccessibleName(tr("Custom characters"));
    m_advancedView->setObjectName(QStringLiteral("generatorAdvancedOptions"));
    m_pronView->setObjectName(QStringLiteral("generatorPronounceableOptions"));
    m_status->setObjectName(QStringLiteral("generatorStatus"));
    m_status->setAccessibleName(tr("Generator problem"));
    m_status->setWordWrap(true);
    m_status->setStyleSheet(QStringLiteral("color: #b3261e;"));

    auto *top = new QHBoxLayout;
    top->addWidget(m_lengthSlider, 1);
    top->addWidget(m_lengthLabel);
    top->addWidget(m_showHideButton);

    auto *advanced = new QFormLayout(m_advancedView);
    advanced->setContentsMargins(0, 0, 0, 0);
    advanced->addRow(tr("Upper case"), m_uppercase);
    advanced->addRow(tr("Lower case"), m_lowercase);
    advanced->addRow(tr("Digits"), m_digits);
    advanced->addRow(tr("Symbols"), m_symbols);
    auto *custom = new QHBoxLayout;
    custom->addWidget(m_custom);
    custom->addWidget(m_customChars, 1);
    advanced->addRow(tr("Custom"), custom);

    auto *pron = new QFormLayout(m_pronView);
    pron->setContentsMargins(0, 0, 0, 0);
    // The pop-ups' titles are taller than the labels: each label stands on its title's line.
    pron->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pron->addRow(tr("Separator"), m_separatorButton);
    pron->addRow(tr("Case"), m_caseButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addLayout(top);
    layout->addWidget(m_pronounceableButton);
    layout->addWidget(m_advancedView);
    layout->addWidget(m_pronView);
    layout->addWidget(m_status);
    // A hidden label takes no room in the layout, so the panel grows by this line only while there
    // is a problem to tell.
    m_status->hide();

    // One width for every state of the options area: it never jumps sideways.
    int width = top->sizeHint().width();
    width = std::max(width, m_advancedView->sizeHint().width());
    width = std::max(width, m_pronView->sizeHint().width());
    // The rows must be in their layouts by now, as their size hints are measured. With hints of
    // 260, 300 and 240 and a frame of 1, the width is 300 + 8 + 8 + 2 = 318.
    setFixedWidth(
        width + layout->contentsMargins().left() + layout->contentsMargins().right() + 2 * frameWidth());

    // Load first, observe after: loading must not make a password.
    loadSettings();
    syncControls();
    connect(
        m_generator, &VHPasswordGenerator::settingChanged, this, &VHPasswordGeneratorView::settingChanged);

    // The number follows every move of the slider, but the generator hears only of moves that
    // syncControls did not make itself.
    connect(m_lengthSlider, &QSlider::valueChanged, this, [this](int value) {
        m_lengthLabel->setNum(value);
        if (!m_quiet)
            m_generator->setLength(value);
    });
    // The weight boxes need no m_quiet test: syncControls blocks their signals while it sets them.
    connect(m_uppercase, &QSpinBox::valueChanged, m_generator, &VHPasswordGenerator::setUppercaseWeight);
    connect(m_lowercase, &QSpinBox::valueChanged, m_generator, &VHPasswordGenerator::setLowercaseWeight);
    connect(m_digits, &QSpinBox::valueChanged, m_generator, &VHPasswordGenerator::setDigitsWeight);
    connect(m_symbols, &QSpinBox::valueChanged, m_generator, &VHPasswordGenerator::setSymbolsWeight);
    connect(m_custom, &QSpinBox::valueChanged, m_generator, &VHPasswordGenerator::setCustomWeight);
    // textEdited comes from the user's typing and not from setText, so refreshing the field does
    // not return as a change.
    connect(m_customChars, &QLineEdit::textEdited, m_generator, &VHPasswordGenerator::setCustomChars);
    connect(m_pronounceableButton, &QCheckBox::toggled, m_generator, &VHPasswordGenerator::setPronounceable);
    // activated is sent for a choice the user makes, not for setCurrentIndex. The code comes from
    // the item's data, so it does not depend on the item's position.
    connect(m_separatorButton, &QComboBox::activated, this,
        [this](int index) { m_generator->setSeparator(m_separatorButton->itemData(index).toULongLong()); });
    connect(m_caseButton, &QComboBox::activated, this,
        [this](int index) { m_generator->setPasswordCase(m_caseButton->itemData(index).toULongLong()); });
    // Toggled, not clicked: a screen reader's Toggle checks the button without a click.
    connect(m_showHideButton, &QToolButton::toggled, this, [this](bool on) {
        // showOptions sets m_showOptions before it checks the button, so the toggled signal that
        // this causes finds both equal and stops here.
        if (on != m_showOptions)
            showOptions(on);
    });

    // No signal has set the visibility of the areas yet; this brings them and the button's spoken
    // name in line with m_showOptions.
    updateAreas();
}

VHPasswordGeneratorView::~VHPasswordGeneratorView() = default;

// The view reads its settings once, in the constructor, so these values have to be in place before
// a view is built to have an effect on it.
QVariantMap VHPasswordGeneratorView::registeredDefaults()
{
    // Pronounceable, the custom weight and custom characters start unset (NO, 0, none).
    return {
        {VHSettingsKeys::PasswordGeneratorUppercaseWeight, 5},
        {VHSettingsKeys::PasswordGeneratorLowercaseWeight, 5},
        {VHSettingsKeys::PasswordGeneratorDigitsWeight, 5},
        {VHSettingsKeys::PasswordGeneratorSymbolsWeight, 5},
        {VHSettingsKeys::PasswordGeneratorSeparator, 1u},
        {VHSettingsKeys::PasswordGeneratorCase, 2u},
    };
}

// Runs before settingChanged is connected. Called later, each setter could trigger a save and a
// new password while the remaining settings are still the old ones.
void VHPasswordGeneratorView::loadSettings()
{
    // Keys never written read as 0 (or no custom characters), as the generator's
    // settings did before the user first changed one.
    Defaults &d = m_defaults;
    m_generator->setPronounceable(d.integerValue(VHSettingsKeys::PasswordGeneratorPronounceable) != 0);
    m_generator->setUppercaseWeight(d.integerValue(VHSettingsKeys::PasswordGeneratorUppercaseWeight));
    m_generator->setLowercaseWeight(d.integerValue(VHSettingsKeys::PasswordGeneratorLowercaseWeight));
    m_generator->setDigitsWeight(d.integerValue(VHSettingsKeys::PasswordGeneratorDigitsWeight));
    m_generator->setSymbolsWeight(d.integerValue(VHSettingsKeys::PasswordGeneratorSymbolsWeight));
    m_generator->setCustomWeight(d.integerValue(VHSettingsKeys::PasswordGeneratorCustomWeight));
    const QVariant chars = d.value(VHSettingsKeys::PasswordGeneratorCustomCharacters);
    m_generator->setCustomChars(chars.isValid() ? chars.toString() : QString());
    // A negative stored number is raised to 0 before the cast; -1 would otherwise become
    // 18446744073709551615.
    m_generator->setSeparator(
        quint64(std::max<qint64>(0, d.integerValue(VHSettingsKeys::PasswordGeneratorSeparator))));
    m_generator->setPasswordCase(
        quint64(std::max<qint64>(0, d.integerValue(VHSettingsKeys::PasswordGeneratorCase))));
}

// Writes the whole set whichever setting changed. The length is not among them: it comes from the
// slider or from the text handed to updateLengthSlider.
void VHPasswordGeneratorView::saveSettings()
{
    Defaults &d = m_defaults;
    d.setValue(VHSettingsKeys::PasswordGeneratorPronounceable, m_generator->pronounceable());
    d.setValue(VHSettingsKeys::PasswordGeneratorUppercaseWeight, m_generator->uppercaseWeight());
    d.setValue(VHSettingsKeys::PasswordGeneratorLowercaseWeight, m_generator->lowercaseWeight());
    d.setValue(VHSettingsKeys::PasswordGeneratorDigitsWeight, m_generator->digitsWeight());
    d.setValue(VHSettingsKeys::PasswordGeneratorSymbolsWeight, m_generator->symbolsWeight());
    d.setValue(VHSettingsKeys::PasswordGeneratorCustomWeight, m_generator->customWeight());
    const QString chars = m_generator->customChars();
    d.setValue(
        VHSettingsKeys::PasswordGeneratorCustomCharacters, chars.isNull() ? QStringLiteral("") : chars);
    d.setValue(VHSettingsKeys::PasswordGeneratorSeparator, m_generator->separator());
    d.setValue(VHSettingsKeys::PasswordGeneratorCase, m_generator->passwordCase());
}

// Called with the generator already up to date; nothing here writes to it. The length slider is
// not blocked like the others, so m_quiet holds its handler back instead.
void VHPasswordGeneratorView::syncControls()
{
    // The controls show the generator; moving them here must not come back as changes.
    const QSignalBlocker b1(m_uppercase), b2(m_lowercase), b3(m_digits), b4(m_symbols), b5(m_custom),
        b6(m_pronounceableButton), b7(m_separatorButton), b8(m_caseButton);
    m_uppercase->setValue(int(m_generator->uppercaseWeight()));
    m_lowercase->setValue(int(m_generator->lowercaseWeight()));
    m_digits->setValue(int(m_generator->digitsWeight()));
    m_symbols->setValue(int(m_generator->symbolsWeight()));
    m_custom->setValue(int(m_generator->customWeight()));
    // Setting equal text would still move the caret to the end, which would disturb someone typing
    // in the middle of the field.
    if (m_customChars->text() != m_generator->customChars())
        m_customChars->setText(m_generator->customChars());
    m_pronounceableButton->setChecked(m_generator->pronounceable());
    const int separator = m_separatorButton->findData(QVariant::fromValue(m_generator->separator()));
    // The fallback indexes here and for the case below are positions in the lists built in the
    // constructor, 1 for Hyphen and 2 for Lower, so reordering those lists means changing them.
    // Only the display falls back; the generator keeps its code.
    m_separatorButton->setCurrentIndex(separator < 0 ? 1 : separator); // unknown codes are hyphens
    const int letterCase = m_caseButton->findData(QVariant::fromValue(m_generator->passwordCase()));
    m_caseButton->setCurrentIndex(letterCase < 0 ? 2 : letterCase); // unknown codes leave lower case
    m_quiet = true;
    // The range has to be set before the value, which the slider would clip. A length of 100
    // raises the maximum to 100; a later length of 20 brings it back to 64. That step first clips
    // the old value to 64 and signals it, which m_quiet keeps from the generator.
    m_lengthSlider->setMaximum(std::max<int>(kSliderMaximum, int(m_generator->length())));
    m_lengthSlider->setValue(int(m_generator->length()));
    m_lengthLabel->setNum(int(m_generator->length()));
    // m_quiet is a plain flag, not a counter: after this call it is off whatever it was before, so
    // a caller with a quiet stretch of its own must finish it first.
    m_quiet = false;
}

// Saving comes before generating, so the settings are kept even when they yield no password.
void VHPasswordGeneratorView::settingChanged(const QString &key)
{
    if (m_quiet)
        return;
    saveSettings();
    syncControls();
    VHError error;
    // There are three outcomes: no value means failure with a reason in `error`, an empty string
    // means there was nothing to choose characters from, and anything else is the new password.
    const std::optional<QString> password = m_generator->generate(&error);
    if (!password) {
        // The field keeps its password; the user learns why no new one came.
        m_status->setText(tr("No password could be made: %1").arg(error.description));
        m_status->show();
    } else if (password->isEmpty()) {
        m_status->setText(tr("Choose at least one kind of character."));
        m_status->show();
    } else {
        m_status->clear();
        m_status->hide();
        // The old problem is cleared before the signal, so a listener that asks for statusText
        // gets an empty text.
        Q_EMIT passwordGenerated(*password);
    }
    // Only this setting swaps the two areas. With the options closed nothing needs swapping now,
    // as showOptions calls updateAreas when they open.
    if (key == QLatin1String("pronounceable") && m_showOptions)
        updateAreas();
    // The status line or the areas may have appeared or gone, which changes the height and so
    // perhaps the side of the anchor the panel fits on.
    relayout();
}

// Takes over the length of a text that is already there, up to kMaxLength, without making a new
// password. An empty text leaves the last length in place.
void VHPasswordGeneratorView::updateLengthSlider(const QString &value)
{
    const qint64 length = std::min(codePointCount(value), VHPasswordGenerator::kMaxLength);
    if (length <= 0)
        return;
    // While this is set, settingChanged returns at once; otherwise measuring a password would save
    // the settings and emit another one in its place.
    m_quiet = true;
    m_generator->setLength(length);
    m_quiet = false;
    syncControls();
}

// Serves both the button and direct callers, so it sets the button's checked state itself. The
// flag comes first because setChecked signals toggled, whose handler compares against it.
void VHPasswordGeneratorView::showOptions(bool shown)
{
    m_showOptions = shown;
    m_showHideButton->setChecked(shown);
    m_showHideButton->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    updateAreas();
    relayout();
}

void VHPasswordGeneratorView::updateAreas()
{
    // While open, the area follows the generator's mode; the switch shows only then.
    const bool pronounceable = m_generator->pronounceable();
    m_pronounceableButton->setVisible(m_showOptions);
    m_pronView->setVisible(m_showOptions && pronounceable);
    m_advancedView->setVisible(m_showOptions && !pronounceable);
    // The spoken name says what the next press does, while the visible text stays the same.
    m_showHideButton->setAccessibleName(m_showOptions ? tr("Hide options") : tr("Show options"));
}

bool VHPasswordGeneratorView::pronounceableAreaShown() const
{
    // isHidden reports the area's own setting, so the answer holds even while the panel or its
    // window is not on screen; isVisible would be false then.
    return !m_pronView->isHidden();
}

bool VHPasswordGeneratorView::advancedAreaShown() const
{
    return !m_advancedView->isHidden();
}

QString VHPasswordGeneratorView::statusText() const
{
    return m_status->text();
}

// Fits the height to what is shown now; the width is fixed. Before the first placement m_anchor is
// null, and the panel is resized without being moved.
void VHPasswordGeneratorView::relayout()
{
    layout()->activate();
    resize(width(), sizeHint().height());
    if (!m_anchor.isNull())
        placeBeside(m_anchor);
}

void VHPasswordGeneratorView::placeBeside(const QRect &anchor)
{
    m_anchor = anchor;
    // The layout has to take in areas just shown or hidden before its size hint is read.
    layout()->activate();
    resize(width(), sizeHint().height());
    const QWidget *host = parentWidget();
    // Without a parent there is nothing to stay inside, so the panel goes straight to the anchor's
    // lower left corner.
    if (!host) {
        move(anchor.bottomLeft());
        return;
    }
    // Below the anchor by choice, above it only when it does not fit below and does fit above. In
    // a parent 400 high, an anchor at y 300, 24 high, gives y 324; a panel 120 high would end at
    // 444, so it moves to 300 - 120 = 180.
    int y = anchor.bottom() + 1;
    if (y + height() > host->height() && anchor.top() - height() >= 0)
        y = anchor.top() - height();
    const int x = std::clamp(anchor.left(), 0, std::max(0, host->width() - width()));
    move(x, std::max(0, y));
    raise();
}

// Replaces the field being followed; null just stops following. The chain is recorded once, so a
// field that gets a new parent has to be attached again.
void VHPasswordGeneratorView::attachToField(QLineEdit *field)
{
    // Filters left on the former chain would keep calling followField for widgets that no longer
    // matter. Widgets destroyed meanwhile read as null and are skipped.
    for (const QPointer<QWidget> &watched : std::as_const(m_fieldChain)) {
        if (watched)
            watched->removeEventFilter(this);
    }
    m_fieldChain.clear();
    m_field = field;
    if (!field)
        return;
    // The field moves when it is laid out again, and also when anything between
    // it and this view's parent moves (rows change height, the table scrolls or
    // the pane's layout changes): watch the whole chain.
    for (QWidget *w = field; w && w != parentWidget(); w = w->parentWidget()) {
        w->installEventFilter(this);
        m_fieldChain.append(w);
    }
    followField();
}

void VHPasswordGeneratorView::followField()
{
    // mapTo needs the parent to be an ancestor of the field; when it is not, or the field is gone,
    // the panel stays where it is.
    if (m_field && parentWidget() && parentWidget()->isAncestorOf(m_field))
        placeBeside(QRect(m_field->mapTo(parentWidget(), QPoint(0, 0)), m_field->size()));
}

bool VHPasswordGeneratorView::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize)
        && m_fieldChain.contains(qobject_cast<QWidget *>(watched)))
        followField();
    // The type is checked first: the field sends events while it is being destroyed, when
    // reading the QPointer<QLineEdit> would cast an object that is no longer a line edit.
    if (event->type() == QEvent::KeyPress && watched == m_field) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The modifiers must be Alt alone, so Alt+Shift+Down still goes to the field, as does
        // Alt+Down while the panel is hidden.
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier && isVisible()) {
            focusFirstControl();
            return true;
        }
    }
    // Move and Resize events are only observed; they go on to the watched widget.
    return QFrame::eventFilter(watched, event);
}

void VHPasswordGeneratorView::focusFirstControl()
{
    // The slider is shown whether the options are open or closed, so it can always be the way in.
    m_lengthSlider->setFocus(Qt::TabFocusReason);
}

bool VHPasswordGeneratorView::focusNextPrevChild(bool next)
{
    // The controls' Tab comes here, their parent. Past the last control the
    // window's chain went on to whatever follows (the sidebar's search field),
    // leaving the item being edited with the generator still open: the
    // keyboard goes round to the first control instead.
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus))
        return QFrame::focusNextPrevChild(next);
    // A widget with a focus proxy, such as the line edit inside a spin box, is passed over because
    // focusing it would land on the proxy. Controls in a closed options area fail isVisibleTo.
    const auto takesTab = [this](const QWidget *w) {
        return isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy()
            && w->isVisibleTo(this) && w->isEnabled();
    };
    QWidget *candidate = focus;
    // The focus chain is a ring through the whole window. From the last control the walk passes
    // the widgets outside, which takesTab refuses, and arrives at the first control; coming back
    // to the start ends it.
    do {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
    } while (candidate && candidate != focus && !takesTab(candidate));
    // No other control takes Tab: the key still counts as handled, so the focus stays where it is.
    if (!candidate || candidate == focus)
        return true;
    candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// Keys that a focused control does not accept arrive here, its parent. Escape only asks for
// closing; the panel does not hide itself, so the owner decides what happens.
void VHPasswordGeneratorView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested();
        return;
    }
    QFrame::keyPressEvent(event);
}
