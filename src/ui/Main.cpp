#include "Main.h"

#include "AccessibleNames.h"
#include "ConnHIDCOM.h"
#include "Cp1250.h"
#include "Cp1250Validator.h"
#include "DeviceChooser.h"
#include "DialogHost.h"
#include "LangMan.h"
#include "LanguageSetting.h"
#include "PragantDebug.h"
#include "SqliteJournal.h"
#include "UiFont.h"
#include "Usbconnect.h"
#include "ui_Main.h"

#include <QCloseEvent>
#include <QDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QTextDocument>
#include <QTimer>
#include <QtMath>

#include <limits>

namespace {
constexpr int kProgressPaintMs = 40; // how often a run's progress is painted
// A usual window-manager frame (borders and caption), assumed until the real one is known.
constexpr QSize kFrameGuess(10, 36);

// Pictures drawn for the screen's pixel ratio, so they stay sharp at any scale.
void drawPicture(QLabel* label, const char* resource)
{
    const QIcon svg(QString::fromLatin1(resource));
    label->setPixmap(svg.pixmap(label->size(), label->devicePixelRatioF()));
}

// Lines each event list keeps on screen: a device that floods event lines must not grow the
// window without bound. The oldest line goes first.
constexpr int kEventListLines = 5000;
// Lines an event list shows at the least; the page's spare height goes to the lists too.
constexpr int kEventListShownLines = 8;

// The height of a read-only list that shows `lines` whole lines of its font.
int listHeightFor(const QPlainTextEdit* list, int lines)
{
    const qreal text =
        lines * list->fontMetrics().lineSpacing() + 2 * list->document()->documentMargin();
    const QMargins margins = list->contentsMargins();
    return qCeil(text) + 2 * list->frameWidth() + margins.top() + margins.bottom();
}

// The journal of the window's runs; none without a path.
std::shared_ptr<RunJournal> journalAt(const QString& path)
{
    return path.isEmpty() ? nullptr : std::make_shared<SqliteJournal>(path);
}
} // namespace

TFormMain::TFormMain(Options options, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::TFormMain>()), m_dialogs(options.dialogs),
      m_session(DeviceSession::Options{
          options.platform, options.timing, [this] { return askLoginPassword(); }, options.clock,
          options.choice, journalAt(options.journalPath), options.port})
{
    if (!m_dialogs) {
        m_ownDialogs = std::make_unique<WidgetDialogHost>();
        m_dialogs = m_ownDialogs.get();
    }

    // The window and its controls from the design; all texts and flags start empty/false.
    useUiFont();
    m_ui->setupUi(this);
    drawPictures();
    setWindowTitle(QString::fromLatin1(kTitle));
    setMinimumSize(760, 400);
    // Tab follows the test report's row as it reads: the receiver pairs before the interval.
    QWidget* const testReportRow[] = {m_ui->edTestReportCID, m_ui->cbTestReportMS1,
                                      m_ui->cbTestReportMS2, m_ui->cbTestReportMS3,
                                      m_ui->cbTestReportMS4, m_ui->udTestReportFreq};
    for (std::size_t i = 1; i < std::size(testReportRow); ++i)
        QWidget::setTabOrder(testReportRow[i - 1], testReportRow[i]);
    for (QPlainTextEdit* list : {m_ui->memoEventList1, m_ui->memoEventList2}) {
        list->setMaximumBlockCount(kEventListLines);
        list->setMinimumHeight(listHeightFor(list, kEventListShownLines));
    }

    m_settingsDescs = buildSettingsDescs(this);
    m_statusDescs = buildStatusDescs(this);
    m_ui->ProgressBarRW->setMaximum(m_settingsDescs.count());
    // A progress bar repaints at once on every step, and a run makes 252 steps in about two
    // seconds. The bar follows the run on a paint tick instead: no eye tells the difference,
    // and painting stays out of the way of the replies. A precise tick paints while the run
    // waits for a reply; a coarse one was often put off until a reply woke the thread, and
    // then painted between that reply and the next request.
    m_progressPaint = new QTimer(this);
    m_progressPaint->setSingleShot(true);
    m_progressPaint->setTimerType(Qt::PreciseTimer);
    m_progressPaint->setInterval(kProgressPaintMs);
    connect(m_progressPaint, &QTimer::timeout, this,
            [this] { m_ui->ProgressBarRW->setValue(m_progress); });

    // What is written to the device or a file must be what a field shows, and a value set
    // from the device, a file or the status stream is shown whole, whatever its length.
    for (int i = 0; i < m_settingsDescs.count(); ++i)
        if (auto* edit = qobject_cast<QLineEdit*>(m_settingsDescs.at(i).control))
            if (!edit->validator()) {
                auto* validator = new Cp1250Validator(edit);
                validator->limitTyping(edit);
                edit->setValidator(validator);
            }
    for (int i = 0; i < m_statusDescs.count(); ++i)
        if (auto* edit = qobject_cast<QLineEdit*>(m_statusDescs.at(i).control))
            edit->setMaxLength(std::numeric_limits<int>::max());
    // Labels that show device text show it as it came, never as markup.
    for (const ControlDescList* descs : {&m_settingsDescs, &m_statusDescs})
        for (int i = 0; i < descs->count(); ++i)
            if (auto* label = qobject_cast<QLabel*>(descs->at(i).control))
                label->setTextFormat(Qt::PlainText);
    for (QLabel* label : {m_ui->lbGsmSignal1Value, m_ui->lbGsmSignal2Value})
        label->setTextFormat(Qt::PlainText);

    connectHandlers();
    setUpHistory(std::move(options.clock), options.watchIntervalMs);
    setUpJournal(options.journalPath, options.port);
    connectSession();

    m_langMan = std::make_unique<LangMan>(this);
    setUpSheet(); // after the language manager: its buttons take their texts from the sheet's
    SetLanguage(startLanguageId(options.desktop), false);
}

TFormMain::~TFormMain()
{
    closing = true;
    m_session.shutDown();
}

void TFormMain::connectHandlers()
{
    connect(m_ui->btnRead, &QPushButton::clicked, this,
            [this] { startWhenFree(m_ui->btnRead, &TFormMain::ReadAll); });
    connect(m_ui->btnWrite, &QPushButton::clicked, this,
            [this] { startWhenFree(m_ui->btnWrite, &TFormMain::WriteAll); });
    connect(m_ui->btnSave, &QPushButton::clicked, this, &TFormMain::SaveSettingsFile);
    connect(m_ui->btnOpen, &QPushButton::clicked, this, &TFormMain::OpenSettingsFile);
    connect(m_ui->btnSendReport, &QPushButton::clicked, this, &TFormMain::btnSendReportClick);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &TFormMain::cancelRun);
    // Escape stops a run at once (a button's own shortcut clicks only after its animation).
    m_cancelKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_cancelKey->setEnabled(false);
    connect(m_cancelKey, &QShortcut::activated, this, &TFormMain::cancelRun);
    connect(m_ui->sbEN, &QToolButton::clicked, this, [this] { SetLanguage("en", true); });
    connect(m_ui->sbHU, &QToolButton::clicked, this, [this] { SetLanguage("hu", true); });
    connect(m_ui->sbRO, &QToolButton::clicked, this, [this] { SetLanguage("ro", true); });

    for (QLineEdit* in : inputValueFields())
        connect(in, &QLineEdit::textChanged, this, &TFormMain::edIN1Change);
    for (QLineEdit* out : {m_ui->edOUT1, m_ui->edOUT2, m_ui->edOUT3, m_ui->edOUT4, m_ui->edOUT5,
                           m_ui->edOUT6})
        connect(out, &QLineEdit::textChanged, this, &TFormMain::edOUT1Change);
    for (QLineEdit* rs : receiverValueFields())
        connect(rs, &QLineEdit::textChanged, this, &TFormMain::edRS1_1Change);
    connect(m_ui->edTempGsmSignal1, &QLineEdit::textChanged, this,
            &TFormMain::edTempGsmSignal1Change);
    connect(m_ui->edTempGsmSignal2, &QLineEdit::textChanged, this,
            &TFormMain::edTempGsmSignal2Change);
    connect(m_ui->edPowerValue, &QLineEdit::textChanged, this, &TFormMain::edPowerValueChange);

    connectSettingsRules();
    connectCompare();
}

void TFormMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        drawPictures(); // now on its screen, whose pixel ratio may differ
        // After the window is on screen, as the first thing the event loop does.
        QTimer::singleShot(0, this, &TFormMain::FormShow);
    }
}

void TFormMain::drawPictures()
{
    drawPicture(m_ui->imgUSB, ":/usb.svg");
    drawPicture(m_ui->imgOK, ":/ok.svg");
    drawPicture(m_ui->imgError, ":/error.svg");
}

void TFormMain::fitIntoAvailableArea() { fitInto(screen()->availableGeometry()); }

void TFormMain::fitInto(const QRect& area)
{
    QSize frame = frameGeometry().size() - size();
    if (frame.isEmpty()) // not framed yet
        frame = kFrameGuess;
    resize(size().boundedTo(area.size() - frame).expandedTo(minimumSize()));
    move(area.topLeft());
}

void TFormMain::startWithoutWindow()
{
    if (m_shown)
        return;
    m_shown = true;
    QTimer::singleShot(0, this, &TFormMain::FormShow);
}

void TFormMain::FormShow()
{
    m_loggedIn = false;
    setReadWriteBusy(false);
    m_reportChangesPending = false;

    USBConnectForm = new TUSBConnectForm(this);
    m_session.releaseHandOvers(); // an attach that came before now runs inside the dialog's loop
    m_dialogs->execDialog(USBConnectForm);

    seBattHighChange();
    seBattLowChange();
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    FormClose();
    QMainWindow::closeEvent(event);
}

void TFormMain::FormClose()
{
    closing = true;
    // Every wait ends now: a run, a login's answer, the dialogs' own loops.
    m_session.cancel();
    m_session.exchange().shutDown();
    for (QDialog* dialog : findChildren<QDialog*>())
        dialog->reject();
    m_session.shutDown();
}

void TFormMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The 760 x 400 limit is on the outer size; Qt's minimum is on the client area.
    const QSize frame = (frameGeometry().size() - size()).expandedTo(QSize(0, 0));
    setMinimumSize(QSize(760, 400) - frame);
    FormResize();
}

void TFormMain::FormResize()
{
    // Keeps the attach indicator at the top right, 75 pixels in from the outer right edge.
    const int frame = frameGeometry().width() - width();
    m_ui->panelUSB->move(width() + frame - 75, m_ui->panelUSB->y());
    m_ui->panelUSB->raise();
}

void TFormMain::keyPressEvent(QKeyEvent* event)
{
    QWidget* focus = focusWidget();
    if (focus == nullptr || focus == this) {
        qCDebug(lcPragantDebug).noquote() << "-------------";
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

QString TFormMain::Lookup(const QString& key) const
{
    return m_langMan ? m_langMan->Lookup(key).value_or(QString()) : QString();
}

void TFormMain::SetLanguage(const QString& code, bool store)
{
    m_langMan->ApplyLanguage(code);
    const bool stored = !store || writeLanguageId(code);
    edIN1Change();
    edOUT1Change();
    edRS1_1Change();
    cbUseBackupServersClick();
    UpdateChangedMarks();
    historyTexts();
    sheetTexts();
    // The names follow the captions into the new language; a page's scroll area is its tab.
    nameGridControls(this);
    m_ui->sbSettings->setAccessibleName(m_ui->PageControl1->tabText(0));
    m_ui->sbStatus->setAccessibleName(m_ui->PageControl1->tabText(1));
    if (m_chooser)
        m_chooser->applyTexts();
    // The window has switched all the same; the user learns, in the new language, that the
    // next start will not remember it.
    if (!stored)
        m_dialogs->showError(this, Lookup(QStringLiteral("txtLanguageNotStored")));
}
