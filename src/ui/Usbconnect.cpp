/*
 * Builds the start-up prompt, closes it through accept on its main button, and lets each of the
 * three language buttons switch the owning window's language. The three message labels take their
 * texts from the owner, looked up by each label's object name, and are refreshed on every show and
 * after every switch.
 */
#include "Usbconnect.h"

#include "Main.h"
#include "ui_Usbconnect.h"

TUSBConnectForm::TUSBConnectForm(TFormMain* owner)
    : QDialog(owner), m_ui(std::make_unique<Ui::TUSBConnectForm>()), m_owner(owner)
{
    m_ui->setupUi(this);
    connect(m_ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->SpeedButtonEN, &QToolButton::clicked, this, [this] { switchLanguage("en"); });
    connect(m_ui->SpeedButtonHU, &QToolButton::clicked, this, [this] { switchLanguage("hu"); });
    connect(m_ui->SpeedButtonRO, &QToolButton::clicked, this, [this] { switchLanguage("ro"); });
}

TUSBConnectForm::~TUSBConnectForm() = default;

void TUSBConnectForm::showEvent(QShowEvent* event)
{
    ApplyTexts();
    QDialog::showEvent(event);
}

void TUSBConnectForm::ApplyTexts()
{
    // The owner is held by a QPointer; once that window is gone, the labels keep whatever they
    // last showed.
    if (!m_owner)
        return;
    for (QLabel* label : {m_ui->lbReconnectMessage, m_ui->lbMess1, m_ui->lbMess2})
        label->setText(m_owner->Lookup(label->objectName()));
}

void TUSBConnectForm::switchLanguage(const QString& code)
{
    if (m_owner)
        m_owner->SetLanguage(code, true);
    ApplyTexts();
}
