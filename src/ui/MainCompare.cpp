// The device image on the settings page: changed-field marks and their counter, Write
// changes, the read-back after a Write, and Compare with device.

#include "Main.h"

#include "CompareDialog.h"
#include "Cp1250.h"
#include "DialogHost.h"
#include "EventHook.h"
#include "FieldCodec.h"
#include "LanguageSetting.h"
#include "SettingsFields.h"
#include "SpinEdit.h"
#include "ui_Main.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>

namespace {

constexpr int kProgressMinWidth = 24;

// Marks a field whose text differs from the device: italic and underlined (the design font
// is already bold), so that the background stays the validation colour that gates Write.
void markChanged(QWidget* field, bool on)
{
    QFont font = field->font();
    if (font.italic() == on && font.underline() == on)
        return;
    font.setItalic(on);
    font.setUnderline(on);
    field->setFont(font);
}

QString captionAt(const QGridLayout* grid, int row, int column)
{
    const QLayoutItem* item = grid->itemAtPosition(row, column);
    const auto* label = item ? qobject_cast<const QLabel*>(item->widget()) : nullptr;
    // As the installer reads it: without the mnemonic marker.
    return label ? label->text().remove(QLatin1Char('&')).simplified() : QString();
}

} // namespace

void TFormMain::connectCompare()
{
    connect(m_ui->btnWriteChanges, &QPushButton::clicked, this,
            [this] { startWhenFree(m_ui->btnWriteChanges, &TFormMain::WriteChanges); });
    connect(m_ui->btnCompare, &QPushButton::clicked, this,
            [this] { startWhenFree(m_ui->btnCompare, &TFormMain::CompareWithDevice); });
    // Write changes is enabled exactly when Write is (and an image is known).
    m_ui->btnWrite->installEventFilter(
        new EventHook(this, {QEvent::EnabledChange}, [this] { updateCompareButtons(); }));
    m_ui->cbVerifyWrite->setChecked(readVerifyWrites());
    connect(m_ui->cbVerifyWrite, &QCheckBox::toggled, this,
            [this](bool on) { setVerifyWrites(on, true); });

    QList<QWidget*> fields;
    for (int i = 0; i < m_settingsDescs.count(); ++i)
        if (QWidget* f = m_settingsDescs.at(i).control; f && !fields.contains(f))
            fields.append(f);
    const auto update = [this] { UpdateChangedMarks(); };
    for (QWidget* f : fields) {
        if (auto* edit = qobject_cast<QLineEdit*>(f))
            connect(edit, &QLineEdit::textChanged, this, update);
        else if (auto* spin = qobject_cast<SpinEdit*>(f))
            connect(spin, &SpinEdit::textChanged, this, update);
        else if (auto* button = qobject_cast<QAbstractButton*>(f))
            connect(button, &QAbstractButton::toggled, this, update);
        else if (auto* combo = qobject_cast<QComboBox*>(f))
            connect(combo, &QComboBox::currentIndexChanged, this, update);
        else if (auto* slider = qobject_cast<QSlider*>(f))
            connect(slider, &QSlider::valueChanged, this, update);
    }
}

void TFormMain::setVerifyWrites(bool on, bool store)
{
    const QSignalBlocker quiet(m_ui->cbVerifyWrite);
    m_ui->cbVerifyWrite->setChecked(on);
    if (store && !writeVerifyWrites(on))
        m_dialogs->showError(this, Lookup(QStringLiteral("txtVerifyNotStored")));
}

SettingsImage TFormMain::pageImage() const
{
    return fieldsImage(m_settingsDescs);
}

QList<FieldDifference> TFormMain::deviceDifferences() const
{
    return m_session.deviceImage().differingFields(pageImage());
}

QWidget* TFormMain::settingsField(const QByteArray& name) const
{
    for (int i = 0; i < m_settingsDescs.count(); ++i)
        if (QWidget* field = m_settingsDescs.at(i).control;
            field && field->objectName().toLatin1() == name)
            return field;
    return nullptr;
}

bool TFormMain::isMarkedChanged(const QWidget* field) const
{
    return m_markedFields.contains(field);
}

// Recounted on every change of a field; while a run fills the fields, once at its end.
void TFormMain::UpdateChangedMarks()
{
    if (m_readWriteBusy || m_marksHeld)
        return;
    QList<const QWidget*> differing;
    for (const FieldDifference& d : deviceDifferences())
        if (const QWidget* field = settingsField(d.field))
            differing.append(field);
    for (const QWidget* f : std::as_const(m_markedFields))
        if (!differing.contains(f))
            markChanged(const_cast<QWidget*>(f), false);
    for (const QWidget* f : std::as_const(differing))
        markChanged(const_cast<QWidget*>(f), true);
    m_markedFields = differing;
    m_ui->lbChangedCount->setText(
        deviceImage().known() ? Lookup(QStringLiteral("txtChangedCount")).arg(changedFieldCount())
                              : QString());
    fitBottomBar();
}

// At the window's smallest width the bar is narrower than its controls' size hints: each keeps
// at least the room its caption needs in the current language, and the progress bar gives way.
void TFormMain::fitBottomBar()
{
    const Ui::TFormMain& u = *m_ui;
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             u.btnOpen, u.btnSave, u.btnRead, u.btnWrite, u.btnWriteChanges, u.btnCompare,
             u.cbVerifyWrite, u.btnCancel}) {
        const QStyle* style = button->style();
        const int room =
            qobject_cast<QCheckBox*>(button)
                ? style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button) +
                      style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button)
                : 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + room);
    }
    u.lbChangedCount->setMinimumWidth(
        u.lbChangedCount->fontMetrics().horizontalAdvance(u.lbChangedCount->text()));
    u.ProgressBarRW->setMinimumWidth(kProgressMinWidth);
}

void TFormMain::updateCompareButtons()
{
    // The image is of the device as one attachment found it; any detach or new attach ends it.
    if (deviceImage().known() && (!isAttached() || m_imageLink != m_linkChanges))
        m_session.forgetDeviceImage();
    // The session forgets it on a detach too: the marks and the counter go with it.
    if (!deviceImage().known() && (!m_markedFields.isEmpty() || !m_ui->lbChangedCount->text().isEmpty()))
        UpdateChangedMarks();
    m_ui->btnWriteChanges->setEnabled(m_ui->btnWrite->isEnabled() && deviceImage().known());
    m_ui->btnCompare->setEnabled(isAttached() && !m_readWriteBusy); // as Read
}

// The group is the nearest titled group box, else the caption at the top left of the field's
// grid; the row caption is the label at the start of its row, the column caption the nearest
// label above it in its column.
QString TFormMain::fieldPlace(const QWidget* field) const
{
    QString group;
    for (const QWidget* w = field->parentWidget(); w && group.isEmpty(); w = w->parentWidget())
        if (const auto* box = qobject_cast<const QGroupBox*>(w))
            group = box->title().simplified();
    QString rowCaption, columnCaption;
    if (const QWidget* parent = field->parentWidget()) {
        for (const QGridLayout* grid : parent->findChildren<QGridLayout*>()) {
            const int index = grid->indexOf(field);
            if (index < 0)
                continue;
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
            if (column > 0)
                rowCaption = captionAt(grid, row, 0);
            for (int above = row - 1; above >= 0 && columnCaption.isEmpty(); --above)
                columnCaption = captionAt(grid, above, column);
            if (group.isEmpty())
                group = captionAt(grid, 0, 0);
            break;
        }
    }
    QStringList parts;
    for (const QString& part : {group, rowCaption, columnCaption})
        if (!part.isEmpty() && !parts.contains(part))
            parts.append(part);
    if (parts.size() < 2)
        parts.append(field->objectName());
    return parts.join(QStringLiteral(" / "));
}

// Mismatches found before a stopped check are named too: they are known to be wrong.
void TFormMain::showVerifyOutcome(const DeviceSession::RunOutcome& result, bool changesOnly)
{
    if (!result.mismatched.isEmpty()) {
        QStringList keys;
        for (const QByteArray& key : result.mismatched)
            keys.append(QString::fromLatin1(key));
        showRunMessage(Lookup(QStringLiteral("txtVerifyError"))
                           .arg(result.mismatched.size())
                           .arg(keys.join(QStringLiteral(", "))));
    }
    if (result.kind == DeviceSession::RunOutcome::WrittenUnchecked)
        showRunMessage(Lookup(QStringLiteral("txtWriteCheckStopped")).arg(result.written));
    else if (result.mismatched.isEmpty() && changesOnly && result.refused.isEmpty())
        showRunMessage(Lookup(QStringLiteral("txtWriteChangesDone")).arg(result.written));
}

void TFormMain::WriteChanges()
{
    if (m_readWriteBusy || exchange().inProgress())
        return;
    // Compare's dialog may outlive the image (the device went away meanwhile): nothing can be
    // written, and the installer must hear so.
    if (!deviceImage().known()) {
        m_lastRun = {{isAttached() ? RunOutcome::Failed : RunOutcome::DeviceLost}};
        showRunMessage(QStringLiteral("Write error!"));
        return;
    }
    beginRun(QStringLiteral("WriteStart"));
    const DeviceSession::RunOutcome& result = m_session.writeChanges(pageImage());
    // What was left to write: what still differs, and what went out.
    finishWrite(result, true, deviceImage().differingKeys(pageImage()).size() + result.written);
}

bool TFormMain::fetchDeviceImage()
{
    if (m_readWriteBusy || exchange().inProgress() || !isAttached()) {
        m_lastRun = {};
        return false;
    }
    m_imageLink = m_linkChanges;
    beginRun(QStringLiteral("CompareStart"));
    const DeviceSession::RunOutcome& result = m_session.fetchDevice();
    showFinalProgress();
    m_lastRun = {result};
    setReadWriteBusy(false);
    UpdateWindowState(QStringLiteral("CompareEnd"));
    UpdateChangedMarks();
    applyPendingLinkState();
    return m_lastRun.kind == RunOutcome::Done;
}

void TFormMain::CompareWithDevice()
{
    if (!fetchDeviceImage()) {
        if (m_lastRun.kind == RunOutcome::Stopped)
            showRunMessage(Lookup(QStringLiteral("txtReadStopped")));
        else if (m_lastRun.kind != RunOutcome::None)
            showRunMessage(QStringLiteral("Read error!"));
        return;
    }
    // A refused setting is not in the image and so never shows as a difference.
    if (!m_lastRun.refused.isEmpty()) {
        showRunMessage(refusalText("txtCompareRefused", m_lastRun.refused));
        if (m_lastRun.refused.size() == m_settingsDescs.count())
            return; // nothing was compared
    }
    const QList<FieldDifference> differences = deviceDifferences();
    QList<CompareDialog::Row> rows;
    for (const FieldDifference& d : differences)
        rows.append({fieldPlace(settingsField(d.field)), fromCp1250(d.page), fromCp1250(d.device)});
    CompareDialog dialog(
        rows, [this](const char* key) { return Lookup(QString::fromLatin1(key)); },
        m_ui->btnWriteChanges->isEnabled(), this);
    m_dialogs->execDialog(&dialog);
    switch (dialog.choice()) {
    case CompareDialog::Choice::WriteDifferences:
        WriteChanges();
        break;
    case CompareDialog::Choice::TakeDevice: {
        QList<UnheldText> unheld;
        for (const int row : dialog.selectedRows())
            if (row < differences.size())
                unheld += takeDeviceText(differences.at(row));
        UpdateChangedMarks();
        if (!unheld.isEmpty())
            showRunMessage(compareUnheldText(unheld));
        break;
    }
    case CompareDialog::Choice::Close:
        break;
    }
}

// A field on several keys can hold only one text: it takes the device's text of its first
// differing key. The device texts of its keys that it then does not hold are returned.
QList<UnheldText> TFormMain::takeDeviceText(const FieldDifference& difference)
{
    QWidget* field = settingsField(difference.field);
    if (!field)
        return {};
    SetControlValue(field, difference.device);
    QList<FieldText> device;
    for (int i = 0; i < m_settingsDescs.count(); ++i) {
        const ControlDesc& desc = m_settingsDescs.at(i);
        if (desc.control == field && deviceImage().holds(desc.key))
            device.append({desc.control, desc.key, deviceImage().value(desc.key)});
    }
    return unheldTexts(device);
}
