// The journal in the window: Write and Write changes leave their entries, "History..." shows
// them newest first with the properties under each run and filters them by key and device,
// and a journal that cannot be written says so without failing the write.
#include "GuiRig.h"
#include "HistoryDialog.h"
#include "SqliteJournal.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

QByteArray held(const SimDevice& sim, const char* key)
{
    return QByteArray::fromStdString(sim.property(key).value_or("<none>"));
}

// The run rows and, under each, its properties' keys, as the tree shows them.
QStringList shown(const QTreeWidget* tree)
{
    // Each run row adds its column-2 title; each child adds an indented line of key, old and new
    // text from columns 2 to 4, such as "  EVH:Z3A.NAM: old -> Garage".
    QStringList rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* run = tree->topLevelItem(i);
        rows << run->text(2);
        for (int c = 0; c < run->childCount(); ++c)
            rows << QStringLiteral("  ") + run->child(c)->text(2) + QStringLiteral(": ") +
                        run->child(c)->text(3) + QStringLiteral(" -> ") + run->child(c)->text(4);
    }
    return rows;
}

} // namespace

class TestHistoryView : public QObject
{
    Q_OBJECT

private slots:
    // Test mode points the standard locations at test folders, so settings written here stay out
    // of the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void writesShowInHistory()
    {
        // The journal file lives in a temporary folder deleted with it, so each run starts with an
        // empty journal.
        QTemporaryDir dir;
        GuiRig::Setup setup;
        setup.journalPath = dir.filePath(QStringLiteral("journal.sqlite"));
        GuiRig rig(setup);
        QVERIFY(rig.start());
        rig.window->SetLanguage("en", false);
        QVERIFY(rig.waitAttached(true));
        rig.click("btnRead");
        // Taken after Read and before editing, because the journal must record this as the
        // address's old text.
        const QByteArray oldIp = held(*rig.sim, "CALL:ROUTE1.IP");
        rig.find<QLineEdit>("edSIM1IP1")->setText(QStringLiteral("10.7.7.7"));
        rig.find<QLineEdit>("edApn1Password")->setText(QStringLiteral("SecretOfTheApn"));
        // Cleared so the check below sees only messages raised by the two writes.
        rig.dialogs.messages.clear();
        rig.click("btnWriteChanges");
        QCOMPARE(rig.window->lastRun().journal, SessionJournal::Kept::Kept);
        const QByteArray oldName = held(*rig.sim, "EVH:Z3A.NAM");
        // Both zone-name keys hold the same text, so one old value serves both expected rows.
        QCOMPARE(held(*rig.sim, "EVH:Z3R.NAM"), oldName);
        rig.find<QLineEdit>("edInName3")->setText(QStringLiteral("Garage"));
        rig.click("btnWrite");
        QCOMPARE(rig.window->lastRun().journal, SessionJournal::Kept::Kept);
        // Both entries were kept, so no message may speak of the journal.
        for (const auto& m : rig.dialogs.messages)
            QVERIFY2(!m.text.contains(QLatin1String("journal")), qPrintable(m.text));

        auto* button = rig.find<QPushButton>("btnHistory");
        QVERIFY(button);
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), rig.window->Lookup("btnHistory"));
        QStringList seen, byKey, allDevices;
        // Runs while the modal dialog is open; any dialog other than the history one is returned
        // from untouched.
        rig.dialogs.answerOther = [&](QDialog& dialog) {
            auto* history = qobject_cast<HistoryDialog*>(&dialog);
            if (!history)
                return;
            // The dialog opens filtered to the current device.
            QVERIFY(history->thisDeviceOnly()->isChecked());
            seen = shown(history->tree());
            // The tree is read straight after each filter change without running the event loop,
            // so filtering must redraw it at once.
            history->keyFilter()->setText(QStringLiteral("EVH:Z3A.NAM"));
            byKey = shown(history->tree());
            history->keyFilter()->clear();
            history->thisDeviceOnly()->setChecked(false);
            allDevices = shown(history->tree());
        };
        button->click();
        // Newest first: the write of all (only its changed zone name, under two keys), then
        // Write changes (the APN password only as changed, the address with its old text).
        const QString was = QString::fromLatin1(oldName);
        // The Write run's title depends on whether verify was ticked.
        const bool verified = rig.find<QCheckBox>("cbVerifyWrite")->isChecked();
        QCOMPARE(
            seen,
            (QStringList{
                verified ? QStringLiteral("Write with verify") : QStringLiteral("Write"),
                QStringLiteral("  EVH:Z3A.NAM: %1 -> Garage").arg(was),
                QStringLiteral("  EVH:Z3R.NAM: %1 -> Garage").arg(was),
                QStringLiteral("Write changes"),
                QStringLiteral("  GPRS:APN1.PW:  -> changed"),
                QStringLiteral("  CALL:ROUTE1.IP: %1 -> 10.7.7.7").arg(QString::fromLatin1(oldIp)),
            }));
        // The key filter keeps only runs holding that key and, under them, only that key's row:
        // the Z3R row and the whole Write changes run drop out.
        QCOMPARE(byKey, (QStringList{seen.at(0), seen.at(1)}));
        // Every entry here came from the rig's device, so widening to all devices shows the same
        // rows.
        QCOMPARE(allDevices, seen);
        QCOMPARE(held(*rig.sim, "CALL:ROUTE1.IP"), QByteArray("10.7.7.7"));
    }

    // Every language's texts for the dialog, and for a run whose entry was not kept.
    void unkeptEntryIsSaidInEveryLanguage()
    {
        for (const char* lang : {"en", "hu", "ro"}) {
            GuiRig::Setup setup;
            // Nothing can be created under /proc/self, so the journal cannot be opened or written
            // there.
            setup.journalPath = QStringLiteral("/proc/self/pragant/journal.sqlite");
            GuiRig rig(setup);
            QVERIFY(rig.start());
            rig.window->SetLanguage(lang, false);
            QVERIFY(rig.waitAttached(true));
            rig.click("btnRead");
            // This field is stored under CALL:ROUTE3.IP, as the check below shows.
            rig.find<QLineEdit>("edSIM1IP2")->setText(QStringLiteral("10.8.8.8"));
            rig.dialogs.messages.clear();
            rig.click("btnWriteChanges");
            // The write still completes and reaches the device although its entry is lost.
            QCOMPARE(rig.window->lastRun().kind, DeviceSession::RunOutcome::Done);
            QCOMPARE(rig.window->lastRun().journal, SessionJournal::Kept::NotKept);
            QCOMPARE(held(*rig.sim, "CALL:ROUTE3.IP"), QByteArray("10.8.8.8"));
            const QString said = rig.window->Lookup("txtJournalNotKept");
            QVERIFY(!said.isEmpty());
            // The journal notice is the second of exactly two messages; its %1 carries the
            // session's last journal error.
            QCOMPARE(rig.dialogs.messages.size(), 2);
            QCOMPARE(rig.dialogs.messages.at(1).text,
                     said.arg(rig.window->session().lastJournalError()));
            // Every key the history view and its notice use must have a text in each language.
            for (const char* key : {"btnHistory", "txtHistoryTitle", "cbHistoryThisDevice",
                                    "lbHistoryKey", "colHistoryOld", "txtHistory:write-changes"})
                QVERIFY2(!rig.window->Lookup(key).isEmpty(), key);
        }
    }
};

QTEST_MAIN(TestHistoryView)
#include "tst_HistoryView.moc"
