// Pictures of the real main window on the simulated device, for review (not a test):
//   QT_QPA_PLATFORM=offscreen app_screenshot OUT-DIR [--scale 1.5]
// For English, Hungarian and Romanian it starts the window with that language stored, shows
// the connect dialog, plugs the device in, logs in through the password dialog, reads the
// settings of the demo device, feeds the chart nine minutes of signal and supply on a clock of its
// own (with a detach) and lets status records and events arrive. Then, at the design size
// ("design"), for a 1366 x 768 laptop less a 68-pixel task bar ("laptop": the window fitted into
// that area as at start-up) and for the 760 x 400 minimum ("minimum"), it pictures both pages as
// seen (PAGE_LANG_SIZE.png) and scrolled to the end (PAGE_LANG_SIZE_end.png); and once per language
// the connect and password dialogs, the read and write error boxes, a stopped write's and a
// refusal's box, the box of a language that could not be stored, the boxes of a stopped check,
// of refusals in a comparison and of texts a field could not take, a read-all under way with its
// Cancel button (reading_LANG.png), the compare view (compare_LANG.png) and the page with its
// changed fields marked (changed_LANG.png), and the signal survey with three places marked
// (survey_LANG.png), and the question which of three communicators to work with
// (chooser_LANG.png). --scale sets QT_SCALE_FACTOR for the run, and every
// name then ends in the scale in percent (status_hu_laptop_150.png).

#include "DeviceChooser.h"
#include "DialogHost.h"
#include "GuiRig.h"
#include "LanguageSetting.h"
#include "Pwdformc.h"
#include "SheetContent.h"
#include "SheetSiteDialog.h"
#include "SurveyDialog.h"
#include "Usbconnect.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

QString g_suffix; // "_150" at 150 %

bool savePicture(QWidget* widget, const QString& path)
{
    const bool ok = widget->grab().save(path);
    qInfo("%s %s", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

QString pictureName(const QString& dir, const QString& name)
{
    return dir + QLatin1Char('/') + name + g_suffix + QStringLiteral(".png");
}

// A device with something to show: inputs and receivers in every state, signal, supply, a burst
// of events.
void liven(SimDevice& sim)
{
    const int inputs[] = {0, 1, 2, 3, 1, 0};
    for (int n = 1; n <= 6; ++n)
        sim.setInput(n, inputs[n - 1]);
    const int receivers[] = {1, 2, 3, 4, 1, 0, 4, 3};
    for (int r = 0; r < 8; ++r)
        sim.setReceiver(r < 4 ? 'A' : 'B', r % 4 + 1, receivers[r]);
    sim.setSignal('A', 23);
    sim.setSignal('B', 9);
    sim.setSupply(12150);
    // A burst, more than the lists show at the design size.
    for (int n = 1; n <= 6; ++n) {
        sim.sendEvent("SIM_A", "Zone " + std::to_string(n) + " alarm");
        sim.sendEvent("SIM_B", "Zone " + std::to_string(n) + " alarm");
    }
    sim.sendEvent("SIM_A", "Zone 1 alarm");
    sim.sendEvent("SIM_B", "Test report sent");
    sim.sendStatus();
}

// Nine minutes of signal and supply for the chart, on a clock the rig moves, with a detach
// in the middle.
bool feedHistory(GuiRig& rig, qint64& now)
{
    for (int i = 0; i < 54; ++i) {
        now += 10000;
        if (i == 24) {
            rig.sim->unplug();
            if (!rig.waitAttached(false))
                return false;
            now += 60000;
            rig.sim->plug();
            if (!rig.waitAttached(true))
                return false;
        }
        const int a = 14 + (i / 3) % 9, b = 6 + (i * 7) % 5;
        rig.sim->setSignal('A', a);
        rig.sim->setSignal('B', b);
        rig.sim->setSupply(13800 - (i % 12) * 120);
        if (!QTest::qWaitFor(
                [&] {
                    return rig.find<QLineEdit>("edTempGsmSignal1")->text() == QString::number(a) &&
                           rig.find<QLineEdit>("edTempGsmSignal2")->text() == QString::number(b);
                },
                3000))
            return false;
    }
    return true;
}

// A real message box, pictured from inside its own modal loop and then closed.
bool shootMessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                     const QString& text, const QString& path)
{
    bool ok = false;
    QTimer::singleShot(50, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ok = savePicture(box, path);
            box->accept();
        }
    });
    showMessageBox(owner, icon, caption, text);
    return ok;
}

// The signal survey on the demo device with three places marked (a mark of a moment here, not
// of 30 s) and the live readout of both SIMs.
bool shootSurvey(GuiRig& rig, const QString& dir, const QString& code)
{
    SurveyDialog dialog(
        {.texts = [&](const char* key) { return rig.window->Lookup(QLatin1String(key)); },
         .requestStatus = [&] { rig.window->RequestStatus(); },
         .markMs = 800,
         .requestIntervalMs = 100},
        rig.window.get());
    QObject::connect(&rig.window->session(), &DeviceSession::statusRecord, &dialog,
                     &SurveyDialog::record);
    dialog.show();
    const struct {
        const char* place;
        int simA, simB, supply;
    } places[] = {{"Hall, by the door", 23, 9, 12150},
                  {"Attic", 16, 14, 12080},
                  {"Stairs", 19, 12, 12110}};
    bool ok = true;
    for (const auto& p : places) {
        rig.sim->setSignal('A', p.simA);
        rig.sim->setSignal('B', p.simB);
        rig.sim->setSupply(p.supply);
        QTest::qWait(300); // the place's own readings from the first answer on
        dialog.findChild<QLineEdit*>(QStringLiteral("edSurveyPlace"))->setText(p.place);
        dialog.findChild<QPushButton*>(QStringLiteral("btnSurveyMark"))->click();
        ok &= QTest::qWaitFor([&] { return !dialog.marking(); }, 5000);
    }
    rig.sim->setSignal('A', 23);
    rig.sim->setSignal('B', 9);
    QTest::qWait(300);
    ok &= dialog.places().size() == 3;
    if (!ok)
        qWarning("%s: the survey did not mark its places", qPrintable(code));
    return savePicture(&dialog, pictureName(dir, "survey_" + code)) && ok;
}

// The handover sheet's site dialog, filled in as an installer would.
bool shootSheetSite(const QString& dir, const QString& code)
{
    SheetSiteDialog dialog(nullptr, [&code](const char* key) { return sheetWord(code, key); });
    dialog.setSite({QStringLiteral("Ács és Társa Kft."), QStringLiteral("Raktár, Ţara Oltului"),
                    QStringLiteral("R-2026-017"), QStringLiteral("Fő utca 1, Győr"),
                    QStringLiteral("Kovács Ödön"), QStringLiteral("Antenna on the attic.")});
    dialog.show();
    QApplication::processEvents();
    return savePicture(&dialog, pictureName(dir, "sheetsite_" + code));
}

// The sheet as Save as PDF shows it before saving, from the window's page.
bool shootSheetPreview(GuiRig& rig, const QString& dir, const QString& code)
{
    bool ok = false;
    const auto answer = rig.dialogs.answerOther;
    rig.dialogs.answerOther = [&](QDialog& d) {
        auto* preview = d.findChild<QPrintPreviewWidget*>();
        if (!preview) {
            d.accept(); // the site, as remembered
            return;
        }
        preview->updatePreview();
        QApplication::processEvents();
        ok = savePicture(&d, pictureName(dir, "sheetpreview_" + code));
        d.reject();
    };
    rig.click("btnSheetPdf");
    rig.dialogs.answerOther = answer;
    return ok;
}

// The history of changes after two writes of changes (the second with a secret), both runs
// under their device; the window's own button opens it.
bool shootHistory(GuiRig& rig, const QString& dir, const QString& code)
{
    rig.click("btnWriteChanges");
    rig.find<QLineEdit>("edApn1Password")->setText(QStringLiteral("new-secret"));
    rig.find<QLineEdit>("edInName2")->setText(QStringLiteral("Hall, back door"));
    rig.click("btnWriteChanges");
    bool ok = false;
    rig.dialogs.answerOther = [&](QDialog& dialog) {
        dialog.resize(900, 420);
        QApplication::processEvents();
        ok = savePicture(&dialog, pictureName(dir, "history_" + code));
    };
    rig.click("btnHistory");
    rig.dialogs.answerOther = nullptr;
    if (!ok)
        qWarning("%s: the history was not shown", qPrintable(code));
    return ok;
}

// Both pages at the window's present size, as seen and scrolled to the end.
bool shootPages(GuiRig& rig, const QString& dir, const QString& code, const QString& size)
{
    bool ok = true;
    auto* pages = rig.find<QTabWidget>("PageControl1");
    const struct {
        const char* page;
        const char* scroll;
        const char* name;
    } shots[] = {{"tsSettings", "sbSettings", "settings"}, {"tsStatus", "sbStatus", "status"}};
    for (const auto& shot : shots) {
        pages->setCurrentWidget(rig.find(shot.page));
        auto* scroll = rig.find<QScrollArea>(shot.scroll);
        QApplication::processEvents();
        const QString base = QStringLiteral("%1_%2_%3").arg(shot.name, code, size);
        ok &= savePicture(rig.window.get(), pictureName(dir, base));
        if (scroll->verticalScrollBar()->maximum() > 0) {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            QApplication::processEvents();
            ok &= savePicture(rig.window.get(), pictureName(dir, base + QStringLiteral("_end")));
            scroll->verticalScrollBar()->setValue(0);
        }
    }
    pages->setCurrentWidget(rig.find("tsSettings"));
    return ok;
}

bool shootLanguage(const QString& code, const QString& dir, qreal scale)
{
    writeLanguageId(code);
    auto now = std::make_shared<qint64>(QDateTime::currentMSecsSinceEpoch() - 10 * 60000);
    SimOptions demo = GuiRig::quietSim();
    demo.demo = true; // a configured device, as the window's own --device sim
    QTemporaryDir journal;
    GuiRig rig(GuiRig::Setup{.plugged = false,
                             .connect = ScriptedDialogs::ConnectAnswer::Stay,
                             .sim = demo,
                             .clock = [now] { return *now; },
                             .journalPath = journal.filePath(QStringLiteral("journal.sqlite"))});
    bool ok = true;

    // The connect dialog: pictured inside its own modal loop, then the cable goes in.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TUSBConnectForm* form = rig.window->connectForm();
        if (!form || !form->isVisible())
            return;
        poll.stop();
        ok &= savePicture(form, pictureName(dir, "connect_" + code));
        rig.sim->plug();
    });
    poll.start();
    rig.dialogs.answerPassword = [&](TPwdForm& dialog) {
        QApplication::processEvents(); // the field selected and focused, as the user sees it
        ok &= savePicture(&dialog, pictureName(dir, "password_" + code));
        answerLogin(dialog);
    };

    rig.window->resize(864, 752);
    if (!rig.start() || !rig.waitAttached(true)) {
        qWarning("%s: the window did not attach", qPrintable(code));
        return false;
    }
    rig.click("btnRead");
    if (!feedHistory(rig, *now))
        qWarning("%s: the history did not arrive", qPrintable(code));
    liven(*rig.sim);
    const bool arrived = QTest::qWaitFor([&] {
        return rig.find<QLabel>("lbPowerValue")->text() != QLatin1String("-")
               && rig.find<QLineEdit>("edRS2_4")->text() == QLatin1String("3")
               && rig.find<QLineEdit>("edTempGsmSignal2")->text() == QLatin1String("9");
    }, 5000);
    if (!arrived)
        qWarning("%s: status did not arrive", qPrintable(code));
    QTest::qWait(50);

    qInfo("%s design: window %dx%d", qPrintable(code), rig.window->width(), rig.window->height());
    ok &= shootPages(rig, dir, code, QStringLiteral("design"));
    ok &= shootSurvey(rig, dir, code);
    ok &= shootSheetSite(dir, code);
    ok &= shootSheetPreview(rig, dir, code);
    // The laptop's area in this run's (scaled) pixels, as the window's screen would give it.
    const QSize laptop = (QSizeF(1366, 768 - 68) / scale).toSize();
    rig.window->fitInto(QRect(QPoint(0, 0), laptop));
    QApplication::processEvents();
    qInfo("%s laptop: window %dx%d", qPrintable(code), rig.window->width(), rig.window->height());
    ok &= shootPages(rig, dir, code, QStringLiteral("laptop"));
    rig.window->resize(rig.window->minimumSize());
    QApplication::processEvents();
    qInfo("%s minimum: window %dx%d", qPrintable(code), rig.window->width(), rig.window->height());
    ok &= shootPages(rig, dir, code, QStringLiteral("minimum"));
    rig.window->resize(864, 752);

    // Compare with device: two fields edited on the page, one setting changed on the device.
    rig.find<QLineEdit>("edSIM1IP1")->setText(QStringLiteral("10.1.2.3"));
    rig.find<QLineEdit>("edTestReportCID")->setText(QStringLiteral("4321"));
    rig.sim->setProperty("CALL:SUNR1.PN", "0799999999");
    rig.dialogs.answerOther = [&](QDialog& dialog) {
        dialog.resize(760, 300);
        QApplication::processEvents();
        ok &= savePicture(&dialog, pictureName(dir, "compare_" + code));
    };
    rig.click("btnCompare");
    rig.dialogs.answerOther = nullptr;
    ok &= savePicture(rig.window.get(), pictureName(dir, "changed_" + code));
    ok &= shootHistory(rig, dir, code);

    const auto text = [&](const char* key) { return rig.window->Lookup(QLatin1String(key)); };
    const struct {
        QMessageBox::Icon icon;
        QString text;
        const char* name;
    } boxes[] = {
        {QMessageBox::NoIcon, QStringLiteral("Read error!"), "read_error_"},
        {QMessageBox::NoIcon, QStringLiteral("Write error!"), "write_error_"},
        {QMessageBox::Critical, text("txtLanguageNotStored"), "language_not_stored_"},
        {QMessageBox::NoIcon, text("txtWriteStopped").arg(101).arg(252), "write_stopped_"},
        {QMessageBox::NoIcon, text("txtReadRefused").arg(2).arg("CALL:ROUTE1.IP"), "read_refused_"},
        {QMessageBox::NoIcon, text("txtWriteCheckStopped").arg(252), "check_stopped_"},
        {QMessageBox::NoIcon, text("txtCompareRefused").arg(3).arg("CALL:ROUTE1.IP"),
         "compare_refused_"},
        {QMessageBox::NoIcon,
         text("txtJournalNotKept")
             .arg(QStringLiteral("/home/installer/.local/share/pragant/journal.sqlite: "
                                 "database is locked")),
         "journal_not_kept_"},
        {QMessageBox::NoIcon,
         text("txtReadUnheld").arg(2).arg("CALL:ROUTE1.PI", "Other_Proto", "Quarvis_TCP"),
         "read_unheld_"},
        {QMessageBox::NoIcon,
         text("txtFileUnheld")
             .arg(4)
             .arg(QStringLiteral("/home/installer/site.ini"),
                  QStringLiteral("\ncbIn2ARemType: \"Quarvis_UPD\" -> \"Quarvis_TCP\"\n"
                                 "cbInOut2Type: \"N.C.\" -> \"NO\"\ncbEOL3: \"no\" -> \"1\"\n"
                                 "cbTestReportEnable: \"false\" -> \"1\"")),
         "file_unheld_"},
    };
    for (const auto& box : boxes)
        ok &= shootMessageBox(rig.window.get(), box.icon, QStringLiteral("Pragant"), box.text,
                              pictureName(dir, QLatin1String(box.name) + code));

    // A read under way, at the device's own pace: the bar half full, Read and Write disabled.
    rig.sim->setTiming({std::chrono::microseconds(1000), std::chrono::microseconds(1000)});
    QTimer::singleShot(1000, rig.window.get(), [&] {
        ok &= savePicture(rig.window.get(), pictureName(dir, "reading_" + code));
    });
    rig.click("btnRead");
    return ok && arrived;
}

// Three communicators present: the window asks which one, with the one remembered from last
// time selected, and that one is chosen.
bool shootChooser(const QString& code, const QString& dir)
{
    writeLanguageId(code);
    writeRememberedDevice(QStringLiteral("serial=SIM0002"));
    GuiRig rig(GuiRig::Setup{.devices = 3});
    bool ok = false;
    rig.dialogs.answerOther = [&](QDialog& dialog) {
        auto* chooser = qobject_cast<DeviceChooser*>(&dialog);
        if (!chooser)
            return;
        QApplication::processEvents();
        ok = savePicture(chooser, pictureName(dir, "chooser_" + code));
        dialog.accept();
    };
    return rig.start() && rig.waitAttached(true) && ok;
}

} // namespace

int main(int argc, char** argv)
{
    // The scale must be set before the application exists.
    qreal scale = 1.0;
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--scale") == 0) {
            scale = QByteArray(argv[i + 1]).toDouble();
            qputenv("QT_SCALE_FACTOR", argv[i + 1]);
        }
    if (scale <= 0) {
        qWarning("--scale needs a positive number");
        return 2;
    }
    if (scale != 1.0)
        g_suffix = QStringLiteral("_%1").arg(qRound(scale * 100));

    QTemporaryDir config; // the language choice of these runs never reaches the user's store
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    QStringList args = app.arguments().mid(1);
    const int scaleAt = args.indexOf(QStringLiteral("--scale"));
    if (scaleAt >= 0)
        args.remove(scaleAt, 2);
    const QString dir = args.value(0, QStringLiteral("/tmp/pragant-shots"));
    if (!QDir().mkpath(dir)) {
        qWarning("cannot create %s", qPrintable(dir));
        return 2;
    }
    bool ok = true;
    for (const char* code : {"en", "hu", "ro"}) {
        ok &= shootLanguage(QString::fromLatin1(code), dir, scale);
        ok &= shootChooser(QString::fromLatin1(code), dir);
    }
    return ok ? 0 : 1;
}
