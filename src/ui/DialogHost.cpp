#include "DialogHost.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

DialogHost::~DialogHost() = default;

int captionRoom(const QString& caption)
{
    // The window manager draws the caption, usually in a bold face a little larger than the
    // window's, beside an icon and three buttons; Qt's own allowance (the text plus 50 px)
    // lets it cut "Pragant" above a short text such as "Read error!".
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.25);
    constexpr int iconAndButtons = 160;
    return QFontMetrics(font).horizontalAdvance(caption) + iconAndButtons;
}

void showMessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                    const QString& text)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText); // texts name files and carry device words, never markup
    // The box takes the least width its layout allows; a spacer across the layout keeps it
    // from going below the caption's room.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(captionRoom(caption), 0, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
}

void WidgetDialogHost::showMessage(QWidget* owner, const QString& caption, const QString& text)
{
    showMessageBox(owner, QMessageBox::NoIcon, caption, text);
}

void WidgetDialogHost::showError(QWidget* owner, const QString& text)
{
    showMessageBox(owner, QMessageBox::Critical, QStringLiteral("Pragant"), text);
}

QString WidgetDialogHost::getSaveFileName(QWidget* owner, const QString& filter)
{
    // The file name rule adds ".ini" itself; the dialog asks nothing before replacing.
    return QFileDialog::getSaveFileName(owner, QString(), QString(), filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString WidgetDialogHost::getOpenFileName(QWidget* owner, const QString& filter)
{
    return QFileDialog::getOpenFileName(owner, QString(), QString(), filter);
}

void WidgetDialogHost::execDialog(QDialog* dialog) { dialog->exec(); }
