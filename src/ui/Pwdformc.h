#pragma once
// The password dialog: the user gives the device password (login) or asks to change it. It
// hands back what was asked; the window sends it once the dialog has closed.

#include <QByteArray>
#include <QDialog>

#include <memory>
#include <optional>

class TFormMain;
namespace Ui {
class TPwdForm;
}

class TPwdForm : public QDialog
{
    Q_OBJECT

public:
    // What OK asked for, as the device is sent it (CP1250).
    struct Answer
    {
        QByteArray password; // login: the password to log in with
        bool change = false; // change: from `oldPassword` to `newPassword`
        QByteArray oldPassword = {};
        QByteArray newPassword = {};
    };

    // The window gives the dialog its texts in the window's language.
    explicit TPwdForm(TFormMain* mainForm);
    ~TPwdForm() override;

    // Nothing when the dialog was closed without OK.
    const std::optional<Answer>& answer() const { return m_answer; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void rbcpwClick();
    void cpasswordnChange();
    void btPasswActionClick();

    std::unique_ptr<Ui::TPwdForm> m_ui;
    const TFormMain* mainForm; // not owned
    std::optional<Answer> m_answer;
};
