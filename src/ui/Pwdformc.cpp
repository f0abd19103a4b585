/*
 * Runs the password dialog. The constructor puts the window's default password in the login field
 * and a CP1250 validator on all four edits. Each showing fetches the captions again through the
 * window's Lookup and ties each caption to its edit. rbcpw switches between login and change mode,
 * and in change mode OK stays off until the new password and its repeat match. OK turns the typed
 * text into CP1250 bytes, stores it in m_answer and accepts; the caller reads answer() once the
 * dialog has closed.
 */
#include "Pwdformc.h"

#include "Cp1250.h"
#include "Cp1250Validator.h"
#include "Main.h"
#include "ui_Pwdformc.h"

TPwdForm::TPwdForm(TFormMain* mainForm)
    : QDialog(mainForm), m_ui(std::make_unique<Ui::TPwdForm>()), mainForm(mainForm)
{
    m_ui->setupUi(this);
    // OK with nothing typed tries the default password; showEvent selects it, so any typing
    // replaces it.
    m_ui->ppassword->setText(QString::fromLatin1(TFormMain::kDefaultPassword));
    for (QLineEdit* edit : {m_ui->ppassword, m_ui->cpasswordo, m_ui->cpasswordn, m_ui->cpasswordnp})
        edit->setValidator(new Cp1250Validator(edit)); // what is sent is what was typed

    // toggled fires both when rbcpw is checked and when it is unchecked, so leaving change mode
    // also runs rbcpwClick and turns OK back on.
    connect(m_ui->rbcpw, &QRadioButton::toggled, this, &TPwdForm::rbcpwClick);
    // Both new-password edits feed the same check, so editing either one judges the pair again.
    connect(m_ui->cpasswordn, &QLineEdit::textChanged, this, &TPwdForm::cpasswordnChange);
    connect(m_ui->cpasswordnp, &QLineEdit::textChanged, this, &TPwdForm::cpasswordnChange);
    connect(m_ui->btPasswAction, &QPushButton::clicked, this, &TPwdForm::btPasswActionClick);
}

TPwdForm::~TPwdForm() = default;

void TPwdForm::showEvent(QShowEvent* event)
{
    // Runs before the base showEvent, so the captions and accessible names follow the window's
    // language at every showing, not only the first.
    FormShow();
    QDialog::showEvent(event);
    // Typing replaces the default password instead of adding to it: a wrong login costs seconds.
    m_ui->ppassword->setFocus(Qt::OtherFocusReason);
    m_ui->ppassword->selectAll();
}

void TPwdForm::FormShow()
{
    const struct {
        const char* key;
        QWidget* control;
    } texts[] = {
        {"rbepw", m_ui->rbepw},         {"rbcpw", m_ui->rbcpw},
        {"lbLoginpw", m_ui->lbLoginpw}, {"lbpwcorig", m_ui->lbpwcorig},
        {"lbpwcnew1", m_ui->lbpwcnew1}, {"lbpwcnew2", m_ui->lbpwcnew2},
    };
    for (const auto& t : texts) {
        const QString text = mainForm->Lookup(QString::fromLatin1(t.key));
        if (auto* label = qobject_cast<QLabel*>(t.control))
            label->setText(text);
        else if (auto* radio = qobject_cast<QRadioButton*>(t.control))
            radio->setText(text);
    }
    // Each password field is read out by its caption, and the caption leads to it.
    const std::pair<QLabel*, QLineEdit*> fields[] = {{m_ui->lbLoginpw, m_ui->ppassword},
                                                     {m_ui->lbpwcorig, m_ui->cpasswordo},
                                                     {m_ui->lbpwcnew1, m_ui->cpasswordn},
                                                     {m_ui->lbpwcnew2, m_ui->cpasswordnp}};
    for (const auto& [label, edit] : fields) {
        label->setBuddy(edit);
        // Strips the mnemonic ampersand and any trailing colons, e.g. "&Password:" becomes
        // "Password" for the edit's accessible name.
        QString name = label->text().remove(QLatin1Char('&'));
        while (name.endsWith(u':'))
            name.chop(1);
        edit->setAccessibleName(name.trimmed());
    }
}

void TPwdForm::rbcpwClick()
{
    const bool change = m_ui->rbcpw->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui->gbnewpw, m_ui->cpasswordn,
                                                      m_ui->cpasswordo, m_ui->cpasswordnp})
        w->setEnabled(change);
    if (change)
        m_ui->btPasswAction->setEnabled(false);
    else
        m_ui->btPasswAction->setEnabled(true); // back in login mode OK always logs in
}

void TPwdForm::cpasswordnChange()
{
    const QString next = m_ui->cpasswordn->text();
    // OK needs exactly four characters, the same in both edits: "1234" twice enables it, while
    // "123" or "1234"/"1235" keeps it off.
    m_ui->btPasswAction->setEnabled(next.size() == 4 && m_ui->cpasswordnp->text() == next);
}

void TPwdForm::btPasswActionClick()
{
    // Login fills only password. Change leaves password empty and sets change with old and new, so
    // the caller tells the two apart by change.
    if (m_ui->rbepw->isChecked())
        m_answer = Answer{toCp1250(m_ui->ppassword->text())};
    else
        m_answer = Answer{
            {}, true, toCp1250(m_ui->cpasswordo->text()), toCp1250(m_ui->cpasswordn->text())};
    accept();
}
