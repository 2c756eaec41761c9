#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QRect>
#include <QVariantMap>

class Defaults;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;
class QWidget;
class VHColoredSliderCell;
class VHPasswordGenerator;

// The password generator that opens beside a password field while an item is
// edited. It starts from the settings the user chose last time (kept in the
// user defaults, written again after every change); opening it generates
// nothing. Every change of a setting makes a new password and hands it out
// through passwordGenerated(); the owner puts it into the field. The folded
// options area shows the character-class weights, or the separator and case
// of pronounceable passwords.
//
// It is a child laid over its host, not a popup window: popup windows are
// outside the accessibility tree, and as a child it keeps a focus chain of its
// own that the keyboard can enter. Tab and Shift-Tab go round its controls
// and never on to the window's others; Escape inside it asks to close.
//
// The length is not a stored setting: the slider shows the length of the
// password in the field, and new passwords have that length.
class VHPasswordGeneratorView final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHPasswordGeneratorView)

public:
    explicit VHPasswordGeneratorView(Defaults &defaults, QWidget *parent = nullptr);
    ~VHPasswordGeneratorView() override;

    // The settings a generator starts from until the user changes one. Both
    // programs register them, so their generators begin alike.
    static QVariantMap registeredDefaults();

    VHPasswordGenerator *generator() const { return m_generator; }

    // The field's value changed (typed, or generated here): the slider, its
    // label and the length of the next password follow. Generates nothing. An
    // empty field leaves the length as it was, so a setting changed next still
    // gives a password.
    void updateLengthSlider(const QString &value);

    bool optionsShown() const { return m_showOptions; }
    // Opens or closes the options area; it shows the pronounceable settings
    // when the stored settings are pronounceable, else the weights.
    void showOptions(bool shown);
    bool pronounceableAreaShown() const;
    bool advancedAreaShown() const;

    // Places the view beside the field it fills, in the same parent window,
    // and lets Alt+Down in the field give the keyboard to the generator.
    void attachToField(QLineEdit *field);

    // Places the view beside `anchor` (in the parent's coordinates): under it
    // when there is room in the parent, else above it, inside the parent.
    void placeBeside(const QRect &anchor);

    // The text that says why the last change gave no password; empty when it did.
    QString statusText() const;

    // Gives the keyboard to the first control.
    void focusFirstControl();

Q_SIGNALS:
    void passwordGenerated(const QString &password);
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadSettings();
    void saveSettings();
    void settingChanged(const QString &key);
    void syncControls();
    void updateAreas();
    void relayout();
    void followField();

    Defaults &m_defaults;
    VHPasswordGenerator *m_generator;
    VHColoredSliderCell *m_lengthSlider;
    QLabel *m_lengthLabel;
    QToolButton *m_showHideButton;
    QCheckBox *m_pronounceableButton;
    QWidget *m_advancedView;
    QWidget *m_pronView;
    QSpinBox *m_uppercase;
    QSpinBox *m_lowercase;
    QSpinBox *m_digits;
    QSpinBox *m_symbols;
    QSpinBox *m_custom;
    QLineEdit *m_customChars;
    QComboBox *m_separatorButton;
    QComboBox *m_caseButton;
    QLabel *m_status;
    QRect m_anchor;
    QPointer<QLineEdit> m_field;
    QList<QPointer<QWidget>> m_fieldChain; // the field and its ancestors below the parent
    bool m_showOptions = false;
    bool m_quiet = false; // set while the controls or the length follow the field
};
