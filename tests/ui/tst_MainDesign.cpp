// The main window's design: every field the schema binds exists with its exact class and its
// design-time value, the named controls carry their English design captions, the start states
// (hidden, disabled, limits, item lists) are as designed, and both pages fit the start size.

#include "Cp1250.h"
#include "FieldCodec.h"
#include "SettingsImage.h"
#include "SettingsSchema.h"
#include "SpinEdit.h"
#include "UiFont.h"
#include "ui_Main.h"

#include <QAbstractButton>
#include <QScopeGuard>
#include <QtTest>

namespace {

// Builds one text per number from first to last inclusive by filling %1. For example, ("IN%1", 1,
// 6) gives IN1 to IN6. If first is above last, the list is empty.
QStringList numbered(const QString& pattern, int first, int last)
{
    QStringList out;
    for (int n = first; n <= last; ++n)
        out << pattern.arg(n);
    return out;
}

// Class a bound field must have, by the naming rules of the field families.
const QMetaObject* expectedClass(const QString& field)
{
    // The prefix picks the class. For example, "cbIn1ARemType" and "cbInOut3Type" must be
    // QComboBox, while "cbUseBackupServers" must be QCheckBox. "se" and "ud" fields must be
    // SpinEdit. An unknown prefix gives nullptr, so the exact-class QCOMPARE in the callers fails
    // for it.
    if (field.startsWith("cb"))
        return (field.endsWith("RemType") || field.startsWith("cbInOut")) ? &QComboBox::staticMetaObject
                                                                          : &QCheckBox::staticMetaObject;
    if (field.startsWith("ed"))
        return &QLineEdit::staticMetaObject;
    if (field.startsWith("se") || field.startsWith("ud"))
        return &SpinEdit::staticMetaObject;
    if (field.startsWith("lb"))
        return &QLabel::staticMetaObject;
    return nullptr;
}

// The property text a field holds, read straight from the widget.
QString fieldText(const QWidget* w)
{
    // A check box reads as "1" or "0" so that it can be compared with the text values that
    // designValue returns. Any other class gives a marker text instead of a value.
    if (auto c = qobject_cast<const QCheckBox*>(w))
        return c->isChecked() ? "1" : "0";
    if (auto c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    if (auto e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto s = qobject_cast<const SpinEdit*>(w))
        return s->text();
    if (auto l = qobject_cast<const QLabel*>(w))
        return l->text();
    return "<unreadable>";
}

} // namespace

// All slots run in declaration order against the one window built in initTestCase. The later slots
// change it: fitsStartSize shows it, longerTextsStillFit lengthens captions and
// panelColourShowsThroughLabel recolours a panel. Moving a slot earlier can therefore change what
// the others see.
class TestMainDesign : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void settingsFields_data();
    void settingsFields();
    // The same field list drives settingsFields, fieldKinds and kindsJudgeAsFieldsDo, so each
    // schema field is checked three ways.
    void fieldKinds_data() { settingsFields_data(); }
    void fieldKinds();
    void kindsJudgeAsFieldsDo_data() { settingsFields_data(); }
    void kindsJudgeAsFieldsDo();
    void statusFields_data();
    void statusFields();
    void captions_data();
    void captions();
    void unusedKeysHaveNoControl();
    void startStates_data();
    void startStates();
    void spinLimits_data();
    void spinLimits();
    void maxLengths_data();
    void maxLengths();
    void itemLists();
    void barsAndPages();
    void pictures();
    void fitsStartSize();
    void longerTextsStillFit();
    void panelColourShowsThroughLabel();

private:
    // Searches the whole window tree recursively by object name. It returns nullptr when no widget
    // has that name, which the tests turn into a "missing" failure.
    QWidget* widget(const QString& name) const { return m_window.findChild<QWidget*>(name); }

    // A single window shared by every test. Its state carries over from one slot to the next.
    QMainWindow m_window;
    // Holds the widget pointers that setupUi fills in. They are valid only after initTestCase has
    // run.
    Ui::TFormMain m_ui;
};

void TestMainDesign::initTestCase()
{
    // Makes QStandardPaths use test locations, so any settings read or written during the run stay
    // apart from the user's own.
    QStandardPaths::setTestModeEnabled(true);
    useUiFont();
    // Builds the design once, after the font call, and every later slot inspects the same widgets.
    m_ui.setupUi(&m_window);
}

void TestMainDesign::settingsFields_data()
{
    QTest::addColumn<QString>("field");
    // Each schema field becomes one data row, and the field name doubles as the row tag, so
    // failures name the field.
    for (const auto& f : ::settingsFields())
        QTest::newRow(f.c_str()) << QString::fromStdString(f);
}

void TestMainDesign::settingsFields()
{
    QFETCH(QString, field);
    QWidget* w = widget(field);
    QVERIFY2(w, qPrintable(field + " missing"));
    // Compares meta-objects exactly, so a subclass of the expected class also fails.
    QCOMPARE(w->metaObject(), expectedClass(field));
    QCOMPARE(fieldText(w), QString::fromStdString(designValue(field.toStdString())));
    // Every settings field must sit somewhere under the Settings page, not on the Status page.
    QVERIFY(m_ui.tsSettings->isAncestorOf(w));
}

void TestMainDesign::statusFields_data()
{
    QTest::addColumn<QString>("field");
    for (const auto& b : statusSchema())
        QTest::newRow(b.field.c_str()) << QString::fromStdString(b.field);
}

void TestMainDesign::statusFields()
{
    QFETCH(QString, field);
    QWidget* w = widget(field);
    QVERIFY2(w, qPrintable(field + " missing"));
    QCOMPARE(w->metaObject(), expectedClass(field));
    QVERIFY(m_ui.tsStatus->isAncestorOf(w));
    // Status labels start visible and show "-". Every other bound status field starts hidden and
    // empty.
    if (field.startsWith("lb")) {
        QCOMPARE(fieldText(w), QString("-"));
        QVERIFY(!w->isHidden());
    } else {
        QCOMPARE(fieldText(w), QString());
        QVERIFY(w->isHidden());
    }
}

void TestMainDesign::captions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    // Fixed name and caption pairs. The loops below add the numbered families.
    struct Row { const char* name; const char* caption; };
    static const Row rows[] = {
        {"lbProtocolHead", "Protocol"}, {"lbProtocolHead1", "Protocol"},
        {"tsSettings", "Settings"}, {"tsStatus", "Status"},
        {"btnOpen", "Open"}, {"btnRead", "Read"}, {"btnSave", "Save"}, {"btnWrite", "Write"},
        {"cbUseBackupServers", "Use secondary monitoring station"},
        {"lbIns", "Inputs"}, {"lbInOutType", "Type"}, {"lbSensitivity", "Sensitivity (msec)"},
        {"lbCIDCode", "CID code"}, {"lbInMS", "Receiver pairs"}, {"lbInName", "Name"},
        {"lbSabotageEvent", "Input tamper event (EOL only):"}, {"lbEvent9", "Battery trouble"},
        {"gbVersionInformation", "Version information"}, {"lbVerType", "Type:"},
        {"lbHwVer", "Hardware version:"}, {"lbFwVer", "Firmware version:"},
        {"gbSystemTimer", "System timer"}, {"lbStDT", "Date/time:"}, {"lbStUptime", "Uptime:"},
        {"gbInOut", "Inputs"}, {"gbEventList1", "Event list:"}, {"gbEventList2", "Event list:"},
        {"cbDedicateto", "Dedicate to receiver:"}, {"btUnlock", "Unlock"}, {"lbDed", "ASM"},
        {"gbPower", "Power"}, {"lbPowerName", "Supply voltage:"}, {"lbpowerVolt", "V"},
        {"lbLowBattery", "Low battery voltage threshold (10-30 V):"},
        {"lbLowBatteryRestore", "Voltage restore threshold (10-30 V):"},
        {"gbPhonenrs", "Phone numbers"}, {"lbSuperuser", "Superuser"}, {"lbOuts", "Outputs"},
        {"lbTestReport", "Test report:"}, {"lbTestReportEnable", "Enable"},
        {"lbTestReportCID", "CID code"}, {"lbTestReportMS", "Receiver pairs"},
        {"lbTestReportFreq", "Interval"}, {"lbTestReportFreq1", "(hours)"},
        {"lbTestReportHour", "Time of"}, {"lbTestReportHour1", "daily sending"},
        {"btnSendReport", "Send the report now"},
        {"lbSIM2BackupServers", "Secondary monitoring station disabled"},
    };
    for (const auto& r : rows)
        QTest::newRow(r.name) << r.name << r.caption;
    // Output labels follow one pattern: lbOuts3 must read "Output 3".
    for (int n = 1; n <= 6; ++n)
        QTest::newRow(qPrintable(QString("lbOuts%1").arg(n))) << QString("lbOuts%1").arg(n) << QString("Output %1").arg(n);
    for (int sim = 1; sim <= 2; ++sim) {
        const QString s = QString::number(sim);
        // SIM 1 is captioned "A" and SIM 2 "B". For example, lbSIM2_3 must read "Secondary 3B:"
        // and lbSIM1GprsSettings must read SIM "A" GPRS settings.
        const QString ab = sim == 1 ? "A" : "B";
        const QList<QPair<QString, QString>> simRows = {
            {"lbSIM%1GprsSettings", QString("SIM \"%1\" GPRS settings").arg(ab)},
            {"lbSIM%1Status", QString("SIM \"%1\" status").arg(ab)},
            {"lbSIM%1ApnName", "APN name"}, {"lbSIM%1User", "User"}, {"lbSIM%1Password", "Password"},
            {"lbReceivers%1", "Receivers:"},
            {"lbSIM%1_1", "Primary 1" + ab + ":"}, {"lbSIM%1_2", "Primary 2" + ab + ":"},
            {"lbSIM%1_3", "Secondary 3" + ab + ":"}, {"lbSIM%1_4", "Secondary 4" + ab + ":"},
            {"lbSIM%1Comment1", "Comment"}, {"lbSIM%1Comment2", "Comment"},
            {"lbSIM%1IP1", "IP address"}, {"lbSIM%1IP2", "IP address"},
            {"lbSIM%1Port1", "Port"}, {"lbSIM%1Port2", "Port"},
            {"lbSIM%1AccountID1", "Account ID"}, {"lbSIM%1AccountID2", "Account ID"},
            {"lbSIM%1Test1", "Test interval (seconds)"}, {"lbSIM%1Test2", "Test interval (seconds)"},
            {"gbGsmStatus%1", "GSM status"}, {"lbGsmSignal%1", "GSM signal"},
            {"lbGsmUptime%1", "Uptime:"}, {"lbGsmProvider%1", "GSM network:"},
            {"gbGprsNetwork%1", "GPRS network"}, {"gbReceiverStatus%1", "Receiver status"},
            {"lbGprsIp%1", "Module IP:"}, {"lbGprsUptime%1", "Uptime:"},
        };
        // Each pattern's %1 takes the SIM number, so each of the two passes adds one row per
        // pattern.
        for (const auto& [pattern, caption] : simRows)
            QTest::newRow(qPrintable(pattern.arg(s))) << pattern.arg(s) << caption;
    }
}

void TestMainDesign::captions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QWidget* w = widget(name);
    QVERIFY2(w, qPrintable(name + " missing"));
    // The caption is read from whichever class matches first: a label's text, a button's text, a
    // group box's title, or the tab text when the widget is a page of PageControl1. If none
    // applies, shown stays empty and the compare fails.
    QString shown;
    if (auto l = qobject_cast<QLabel*>(w))
        shown = l->text();
    else if (auto b = qobject_cast<QAbstractButton*>(w))
        shown = b->text();
    else if (auto g = qobject_cast<QGroupBox*>(w))
        shown = g->title();
    else if (m_ui.PageControl1->indexOf(w) >= 0)
        shown = m_ui.PageControl1->tabText(m_ui.PageControl1->indexOf(w));
    QCOMPARE(shown, caption);
}

// The language tables hold rows that no control may pick up.
void TestMainDesign::unusedKeysHaveNoControl()
{
    const QStringList unused = {
        "lbMonstatType",    "btnLogin",         "lbCIDTest",     "lbTestCIDCode",  "lbTimeOfday",
        "lbCIDFreq",        "lbTestMS",         "btnSendCID",    "lbGprsTraffic1", "lbGprsTraffic2",
        "lbStatusDetails1", "lbStatusDetails2", "lbATCommands1", "lbATCommands2"};
    // The search looks for any QObject, not just widgets, so not even a non-widget object may
    // carry one of these names.
    for (const auto& name : unused)
        QVERIFY2(!m_window.findChild<QObject*>(name), qPrintable(name));
}

void TestMainDesign::startStates_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("enabled");
    // Adds one row per name, all with the same hidden and enabled flags.
    auto rows = [](const QStringList& names, bool hidden, bool enabled) {
        for (const auto& n : names)
            QTest::newRow(qPrintable(n)) << n << hidden << enabled;
    };
    // These start hidden but enabled, so showing them later is enough to use them.
    rows(numbered("edO%1V", 1, 6) << "edOm1" << "edTestrepminvalue" << "gbDedic" << "imgOK", true, true);
    rows({"btnRead", "btnWrite", "cbUseBackupServers", "cbIn3ARemType", "cbIn4ARemType",
          "cbIn3BRemType", "cbIn4BRemType", "cbSabotageMS3", "cbSabotageMS4", "cbBattMS3", "cbBattMS4"},
         false, false);
    // The receiver pair boxes 3 and 4 of inputs 1 to 6 start visible but disabled.
    rows(numbered("cbIN%1MS3", 1, 6) + numbered("cbIN%1MS4", 1, 6), false, false);
    rows({"btnOpen", "btnSave", "btnSendReport", "imgError", "imgUSB", "panelUSB", "cbIn1ARemType",
          "cbIn2BRemType", "cbTestReportMS3", "cbTestReportMS4", "udTrHour", "udTestReportHour",
          "edTestReportHour", "edBattlowVisible", "edBattHighVisible", "sbHU", "sbEN", "sbRO"},
         false, true);
    // The secondary routes follow the switch, which starts off.
    rows({"lbSIM2BackupServers"}, false, false);
    // For each SIM, the labels of the secondary routes and the edits of slots 3 and 4 start
    // disabled, following the backup switch. For example, s "1" with slot "3" gives edSIM1IP3.
    for (const char* s : {"1", "2"}) {
        QStringList follow;
        for (const char* f : {"lbSIM%1Comment2", "lbSIM%1_3", "lbSIM%1_4", "lbSIM%1IP2", "lbSIM%1Port2",
                              "lbSIM%1AccountID2", "lbSIM%1Test2"})
            follow << QString(f).arg(s);
        for (const char* slot : {"3", "4"})
            for (const char* f : {"edSIM%1IP%2", "edSIM%1Port%2", "edSIM%1AccountID%2", "seSIM%1Test%2",
                                  "edSIM%1Comment%2"})
                follow << QString(f).arg(s, slot);
        rows(follow, false, false);
    }
}

void TestMainDesign::startStates()
{
    QFETCH(QString, name);
    QFETCH(bool, hidden);
    QFETCH(bool, enabled);
    QWidget* w = widget(name);
    QVERIFY2(w, qPrintable(name + " missing"));
    QCOMPARE(w->isHidden(), hidden);
    QCOMPARE(w->isEnabled(), enabled);
}

void TestMainDesign::spinLimits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("text");
    // All eight SIM test-interval spinners share the limits 60 to 3600 with step 1, and they start
    // showing "60".
    for (const auto& n : numbered("seSIM1Test%1", 1, 4) + numbered("seSIM2Test%1", 1, 4))
        QTest::newRow(qPrintable(n)) << n << 60 << 3600 << 1 << "60";
    for (const auto& n : numbered("seSensitivity%1", 1, 6))
        QTest::newRow(qPrintable(n)) << n << 10 << 10000 << 1 << "100";
    // The battery thresholds move in steps of 100 within 10000 to 30000.
    QTest::newRow("seBattLow") << "seBattLow" << 10000 << 30000 << 100 << "11500";
    QTest::newRow("seBattHigh") << "seBattHigh" << 10000 << 30000 << 100 << "12200";
    QTest::newRow("udTestReportFreq") << "udTestReportFreq" << 1 << 24 << 1 << "24";
    QTest::newRow("udTrHour") << "udTrHour" << 0 << 23 << 1 << "2";
    QTest::newRow("udTestReportHour") << "udTestReportHour" << 0 << 59 << 1 << "0";
}

void TestMainDesign::spinLimits()
{
    QFETCH(QString, name);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, step);
    QFETCH(QString, text);
    // findChild with the SpinEdit type returns nullptr if the name belongs to another class, so a
    // wrong class is reported as missing.
    auto s = m_window.findChild<SpinEdit*>(name);
    QVERIFY2(s, qPrintable(name + " missing"));
    QCOMPARE(s->minimum(), minimum);
    QCOMPARE(s->maximum(), maximum);
    QCOMPARE(s->singleStep(), step);
    QCOMPARE(s->text(), text);
}

void TestMainDesign::maxLengths_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("maxLength");
    // Reads Qt's default length limit from a fresh line edit, so the "unlimited" rows compare
    // against whatever the default is.
    const int unlimited = QLineEdit().maxLength();
    for (const auto& n : numbered("edSIM1Port%1", 1, 4))
        QTest::newRow(qPrintable(n)) << n << 5;
    // Only SIM 1's port edits are capped at 5. SIM 2's ports and input names 2 to 6 keep the
    // default limit, and only edInName1 takes 16.
    for (const auto& n : numbered("edSIM2Port%1", 1, 4) + numbered("edInName%1", 2, 6))
        QTest::newRow(qPrintable(n)) << n << unlimited;
    QTest::newRow("edInName1") << "edInName1" << 16;
}

void TestMainDesign::maxLengths()
{
    QFETCH(QString, name);
    QFETCH(int, maxLength);
    auto e = m_window.findChild<QLineEdit*>(name);
    QVERIFY2(e, qPrintable(name + " missing"));
    QCOMPARE(e->maxLength(), maxLength);
}

// The schema's plain-data kind of each field is what the design's widget does: its class,
// the items of a drop-down list in order, the range of a spin edit's arrows, the typing limit
// of an edit, and whether it is a hidden field that another control shows.
void TestMainDesign::fieldKinds()
{
    QFETCH(QString, field);
    const QWidget* w = widget(field);
    // The data rows come from the schema, so settingsFields has already reported any missing
    // widget by name. This only guards the dereferences below.
    QVERIFY(w);
    const FieldKind& kind = fieldKind(field.toStdString());
    using Type = FieldKind::Type;
    const QMetaObject* const classes[] = {
        &QLineEdit::staticMetaObject, &QCheckBox::staticMetaObject, &QComboBox::staticMetaObject,
        &SpinEdit::staticMetaObject};
    // The array is indexed by the enum's integer value, so it assumes the kinds number 0 to 3 in
    // the order line edit, check box, drop-down list, spin edit.
    QCOMPARE(w->metaObject(), classes[int(kind.type)]);
    // A field the schema marks as derived must be one the design hides.
    QCOMPARE(w->isHidden(), kind.derived);
    if (auto* combo = qobject_cast<const QComboBox*>(w)) {
        QStringList items;
        for (const std::string& item : kind.items)
            items << QString::fromStdString(item);
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i)
            shown << combo->itemText(i);
        QCOMPARE(items, shown);
    } else {
        // Only drop-down lists may carry items in their kind.
        QVERIFY(kind.items.empty());
    }
    if (auto* spin = qobject_cast<const SpinEdit*>(w)) {
        QCOMPARE(kind.minimum, spin->minimum());
        QCOMPARE(kind.maximum, spin->maximum());
    }
    if (auto* edit = qobject_cast<const QLineEdit*>(w))
        QCOMPARE(kind.typingLimit, edit->maxLength() == 32767 ? 0 : edit->maxLength());
    else
        QCOMPARE(kind.typingLimit, 0);
}

// What a field of the design shows once given a text, and whether it holds it, is what its
// kind says without the widget: for texts that every kind takes, and texts some refuse.
void TestMainDesign::kindsJudgeAsFieldsDo()
{
    QFETCH(QString, field);
    QWidget* w = widget(field);
    QVERIFY(w);
    const FieldKind& kind = fieldKind(field.toStdString());
    // The texts cover empty input, digits, case variants of "nc", protocol names in other cases, a
    // trailing space, a leading zero, a negative number, an assignment-like text and a
    // Cp1250-encoded non-ASCII word. Together they make some kinds refuse and others normalise.
    const QByteArrayList texts = {
        "",    "0",    "1",           "2",         "nc",
        "NC",  "No",   "quarvis_udp", "KX-31",     "KX-31 ",
        "060", "3600", "x=y",         "PALLAS_RX", toCp1250(QStringLiteral("ţară")),
        "-5"};
    // The other tests read the design's start states.
    auto* edit = qobject_cast<QLineEdit*>(w);
    const auto restore =
        qScopeGuard([w, edit, start = GetControlValue(w), limit = edit ? edit->maxLength() : 0] {
            SetControlValue(w, start);
            if (edit)
                edit->setMaxLength(limit); // a longer text set lifts it
        });
    for (const QByteArray& text : texts) {
        // Taken before each set, because a refused text must leave the previous value in place.
        const QByteArray before = GetControlValue(w);
        SetControlValue(w, text);
        // nullopt means the kind refuses the text. The widget must then still show the value from
        // before, otherwise it must show exactly the text the kind predicts.
        const std::optional<QByteArray> taken = takenText(kind, text);
        QCOMPARE(GetControlValue(w), taken.value_or(before));
        // The widget-based check and the schema-only check must give the same verdict for every
        // text.
        QCOMPARE(controlHolds(w, text), fieldTakes(kind, text));
    }
}

void TestMainDesign::itemLists()
{
    auto items = [](const QComboBox* c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    };
    const QStringList protocols = {"Quarvis_TCP", "Quarvis_UDP", "KX-31", "PALLAS_RX"};
    // Covers the eight protocol lists, slots 1 to 4 for both A and B. Each must hold the four
    // protocols in this order and not accept typed text.
    for (const char* ab : {"A", "B"})
        for (int slot = 1; slot <= 4; ++slot) {
            auto c = m_window.findChild<QComboBox*>(QString("cbIn%1%2RemType").arg(slot).arg(ab));
            QVERIFY(c);
            QCOMPARE(items(c), protocols);
            QVERIFY(!c->isEditable());
        }
    for (int z = 1; z <= 6; ++z) {
        auto c = m_window.findChild<QComboBox*>(QString("cbInOut%1Type").arg(z));
        QVERIFY(c);
        QCOMPARE(items(c), QStringList({"NO", "NC"}));
    }
    // Six "follows input" modes plus three fixed ones make nine items in each output mode list.
    QStringList modes = numbered("follows input %1 status", 1, 6);
    modes << "On if any input is active" << "Indicates battery trouble" << "Indicates communication trouble";
    for (int n = 1; n <= 6; ++n) {
        auto c = m_window.findChild<QComboBox*>(QString("ComboBox%1").arg(n));
        QVERIFY(c);
        // Checked exactly, so a subclassed combo box fails.
        QCOMPARE(c->metaObject(), &QComboBox::staticMetaObject);
        QCOMPARE(items(c), modes);
        // Each output starts on its own input: ComboBox3 starts at index 2, "follows input 3
        // status".
        QCOMPARE(c->currentIndex(), n - 1);
    }
}

void TestMainDesign::barsAndPages()
{
    QCOMPARE(m_ui.ProgressBarRW->minimum(), 0);
    QCOMPARE(m_ui.ProgressBarRW->maximum(), 252);
    // Both GSM signal bars share the range 0 to 31 and start at 0.
    for (QProgressBar* bar : {m_ui.pbGsmSignal1, m_ui.pbGsmSignal2}) {
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 31);
        QCOMPARE(bar->value(), 0);
    }
    QCOMPARE(m_ui.PageControl1->count(), 2);
    QCOMPARE(m_ui.PageControl1->widget(0), m_ui.tsSettings);
    QCOMPARE(m_ui.PageControl1->widget(1), m_ui.tsStatus);
    // The Settings page must be the one shown at start.
    QCOMPARE(m_ui.PageControl1->currentWidget(), m_ui.tsSettings);
    QVERIFY(m_ui.sbSettings->widgetResizable());
    QVERIFY(m_ui.tsSettings->isAncestorOf(m_ui.sbSettings));
    for (QPlainTextEdit* memo : {m_ui.memoEventList1, m_ui.memoEventList2}) {
        // The event lists are read-only and always show a vertical scroll bar.
        QVERIFY(memo->isReadOnly());
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
    // Each state label fills its panel, centred and wrapping, so the panel colour frames the text.
    QStringList panels = numbered("IN%1", 1, 6);
    // There are 14 panels: IN1 to IN6, then RS1_1 to RS2_4.
    for (int sim = 1; sim <= 2; ++sim)
        for (int n = 1; n <= 4; ++n)
            panels << QString("RS%1_%2").arg(sim).arg(n);
    for (const auto& p : panels) {
        auto panel = m_window.findChild<QFrame*>("panel" + p);
        // Input panels pair with "lbINnStatus", for example panelIN2 with lbIN2Status. Receiver
        // panels pair with a label of the same suffix, such as panelRS1_3 with lbRS1_3.
        auto lb = m_window.findChild<QLabel*>("lb" + p + (p.startsWith("IN") ? "Status" : ""));
        QVERIFY2(panel && lb, qPrintable(p));
        QCOMPARE(panel->metaObject(), &QFrame::staticMetaObject);
        QCOMPARE(lb->parentWidget(), panel);
        QVERIFY(lb->wordWrap());
        QCOMPARE(lb->alignment(), Qt::AlignCenter);
        // Without background auto-fill, the palette's Window colour would not be painted behind
        // the label.
        QVERIFY(panel->autoFillBackground());
    }
}

void TestMainDesign::pictures()
{
    // All three pictures fill the same 55 by 52 rectangle at the panel's origin, so they overlap
    // exactly inside the equally sized panel.
    for (QLabel* img : {m_ui.imgUSB, m_ui.imgOK, m_ui.imgError}) {
        QCOMPARE(img->parentWidget(), m_ui.panelUSB);
        QVERIFY2(!img->pixmap().isNull(), qPrintable(img->objectName()));
        QCOMPARE(img->geometry(), QRect(0, 0, 55, 52));
    }
    QCOMPARE(m_ui.panelUSB->size(), QSize(55, 52));
    for (QToolButton* b : {m_ui.sbHU, m_ui.sbEN, m_ui.sbRO}) {
        QCOMPARE(b->parentWidget(), m_ui.panelLanguageBar1);
        QVERIFY(!b->icon().isNull());
        // The three language buttons each carry an icon and are capped at 20 by 21 so the language
        // bar stays small.
        QCOMPARE(b->maximumSize(), QSize(20, 21));
    }
    QVERIFY(!m_window.windowIcon().isNull());
}

void TestMainDesign::fitsStartSize()
{
    // The window is sized before it is shown, and the size is then read back after exposure.
    // Layouts that need more room would have grown it.
    m_window.resize(864, 752);
    m_window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    // Neither page forces the window beyond its designed client area.
    QCOMPARE(m_window.size(), QSize(864, 752));
    // Both minimum size hints must also fit, so the window is never forced larger later.
    QVERIFY(m_window.minimumSizeHint().width() <= 864 && m_window.minimumSizeHint().height() <= 752);
    // Settings scroll only vertically: their narrowest layout fits the viewport.
    QVERIFY(m_ui.sbSettingsContents->minimumSizeHint().width() <= m_ui.sbSettings->viewport()->width());
    // The status page scrolls like the settings page. At this size everything above the
    // signal and supply chart fits; the chart below the SIM columns is scrolled to.
    m_ui.PageControl1->setCurrentWidget(m_ui.tsStatus);
    QVERIFY(m_ui.sbStatus->widgetResizable());
    QVERIFY(m_ui.tsStatus->isAncestorOf(m_ui.sbStatus));
    QVERIFY(m_ui.sbStatusContents->minimumSizeHint().width() <= m_ui.sbStatus->viewport()->width());
    // The chart group's height plus one layout gap is the part allowed to need scrolling.
    // Everything above it must fit the viewport's height.
    const int chartRow = m_ui.gbHistory->minimumSizeHint().height() + m_ui.vlStatus->spacing();
    QVERIFY(m_ui.sbStatusContents->minimumSizeHint().height() - chartRow <=
            m_ui.sbStatus->viewport()->height());
    QVERIFY(m_ui.tsStatus->isAncestorOf(m_ui.gbHistory));
    // The Settings page is restored, because the checks below and the next slots assume it is
    // current.
    m_ui.PageControl1->setCurrentWidget(m_ui.tsSettings);
    // The attach indicator sits at the top right, clear of the tab captions.
    const QRect usb = m_ui.panelUSB->geometry();
    QVERIFY(usb.right() < m_ui.centralwidget->width());
    QTabBar* tabs = m_ui.PageControl1->tabBar();
    // ... and within the height of the tab row, so it covers no page either.
    QVERIFY(usb.bottom() <= tabs->mapTo(m_ui.centralwidget, QPoint(0, tabs->height())).y());
    for (int i = 0; i < tabs->count(); ++i) {
        const QRect tab(tabs->mapTo(m_ui.centralwidget, tabs->tabRect(i).topLeft()), tabs->tabRect(i).size());
        QVERIFY(!tab.intersects(usb));
    }
    // No single-line text is cut short on either page.
    for (QLabel* lb : m_window.findChildren<QLabel*>()) {
        // Only visible, non-wrapping, text-bearing labels are checked. Wrapping labels and
        // pictures may be narrower than their one-line hint.
        if (lb->isVisibleTo(&m_window) && !lb->wordWrap() && lb->pixmap().isNull() && lb->isVisible())
            QVERIFY2(lb->width() >= lb->minimumSizeHint().width(), qPrintable(lb->objectName()));
    }
}

// Hungarian and Romanian captions run up to about 40% longer than the English ones.
void TestMainDesign::longerTextsStillFit()
{
    // Appends enough words to make the text at least 40% longer. For example, "Inputs" (6
    // characters) needs 2.4 more, so one " mmmm" gives "Inputs mmmm". An empty text stays empty.
    auto longer = [](const QString& t) {
        // Words of five letters, as a translation adds words rather than one endless word.
        QString more;
        while (more.size() < t.size() * 0.4)
            more += " mmmm";
        return t + more;
    };
    // Captions that no language changes ("APN:", "1AB", "IN1", ...) keep their length.
    static const QRegularExpression untranslated(
        "^lb(SIM\\d(Apn|PIN|Port\\d)|EOL|Input\\d|InPair\\d|TestReportPair\\d|Batt(Low|High)Volt)$");
    // Captions that never wrap (column heads, row names, the battery thresholds) are measured
    // in each language's own texts instead (tst_Layout); a made-up longer text says nothing.
    for (QLabel* lb : m_ui.sbSettingsContents->findChildren<QLabel*>())
        if (lb->pixmap().isNull() && lb->wordWrap() && !untranslated.match(lb->objectName()).hasMatch())
            lb->setText(longer(lb->text()));
    // This covers every button class with a caption, check boxes included, so their text grows as
    // well.
    for (QAbstractButton* b : m_ui.sbSettingsContents->findChildren<QAbstractButton*>())
        if (!b->text().isEmpty())
            b->setText(longer(b->text()));
    // Forces the layout to recompute now, so the size hints below see the new texts.
    m_ui.sbSettingsContents->layout()->activate();
    QString widths; // names the group that grew too wide
    // Only group boxes directly under the contents are listed, which keeps the failure message to
    // the top-level groups.
    for (QGroupBox* g : m_ui.sbSettingsContents->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
        widths += QString(" %1=%2").arg(g->objectName()).arg(g->minimumSizeHint().width());
    // The settings contents must still fit the viewport's width with the longer texts. Otherwise
    // the message gives the viewport width and each group's minimum width.
    QVERIFY2(m_ui.sbSettingsContents->minimumSizeHint().width() <= m_ui.sbSettings->viewport()->width(),
             qPrintable(QString("viewport %1:").arg(m_ui.sbSettings->viewport()->width()) + widths));
}

// The status view colours a state panel through its palette; the window's style sheet must not
// hide that colour, and the label on top must let it through.
void TestMainDesign::panelColourShowsThroughLabel()
{
    // The status page is made current so the panel is laid out on the shown page before it is
    // grabbed.
    m_ui.PageControl1->setCurrentWidget(m_ui.tsStatus);
    QPalette pal = m_ui.panelIN1->palette();
    // Pure red with white text, so the sampled pixel has one exact colour to match.
    pal.setColor(QPalette::Window, QColor(255, 0, 0));
    pal.setColor(QPalette::WindowText, Qt::white);
    m_ui.panelIN1->setPalette(pal);
    const QImage shot = m_ui.panelIN1->grab().toImage();
    // Samples four pixels in from the left at mid-height. The centred label text should leave the
    // panel colour visible there, so any label or style-sheet background covering it changes the
    // colour.
    QCOMPARE(shot.pixelColor(4, shot.height() / 2), QColor(255, 0, 0));
    m_ui.PageControl1->setCurrentWidget(m_ui.tsSettings);
}

// Creates the application object and runs the private slots in declaration order. The moc include
// is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestMainDesign)
#include "tst_MainDesign.moc"
