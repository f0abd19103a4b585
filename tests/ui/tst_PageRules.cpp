// The settings page as data against the window's fields: a file opened on both, one after
// another on the same page, leaves the same texts, the same texts not taken and the same
// fields keeping Write off. Scripts (pragant-cli) write what the page holds, so any drift
// between the two would send a device other values than the window would.
#include "GuiRig.h"
#include "SettingsFile.h"
#include "SettingsPage.h"
#include "SettingsSchema.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Texts each field is given in turn: design-like values, the forms a field rewrites or does
// not take (numbers in other forms, items in other cases, flags that are no flags, minutes
// out of range), and free text in code page 1250.
const QList<QByteArray> kTexts = {
    "",         "0",         "1",    "2",     "abc",         "NC",
    "nc",       "pallas_rx", "060",  "2000",  "-5",          "1439",
    " 60",      "1A2B",      "ZZZZ", "12",    "A1B",         "30000",
    "99999999", "\xf5r\xfc", "NO",   "KX-31", "Quarvis_UDP", "61",
    "1440",     "59",        "abc1", "0x1F",  "+7",          "1234567890123456789012345",
};

QByteArray fileFor(int round)
{
    QByteArray text = "[Settings]\r\n";
    int n = 0;
    for (const std::string& field : settingsFields()) {
        ++n;
        // Some rounds leave entries out: a missing entry gives "" and judges nothing.
        if (round % 3 == 1 && n % 5 == round % 5)
            continue;
        const QByteArray value = kTexts.at((round * 7 + n * 3) % kTexts.size());
        text += QByteArray::fromStdString(field) + "=" + value + "\r\n";
    }
    return text;
}

QStringList said(const QList<UnheldText>& unheld)
{
    QStringList out;
    for (const UnheldText& u : unheld)
        out.append(u.field->objectName() + "=" + QString::fromLatin1(u.text.toHex()) + "->" +
                   QString::fromLatin1(u.held.toHex()));
    return out;
}

QStringList said(const QList<UnheldEntry>& unheld)
{
    QStringList out;
    for (const UnheldEntry& u : unheld)
        out.append(QString::fromLatin1(u.field) + "=" + QString::fromLatin1(u.text.toHex()) + "->" +
                   QString::fromLatin1(u.held.toHex()));
    return out;
}

} // namespace

class TestPageRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void filesOpenAlikeOnWindowAndPage()
    {
        GuiRig::Setup setup;
        setup.plugged = false;
        GuiRig rig(setup);
        QVERIFY(rig.start());
        QTemporaryDir dir;
        SettingsPage page;
        QCOMPARE(rig.window->pageImage(), page.image()); // both start from the design
        for (int round = 0; round < 40; ++round) {
            const QString path = dir.filePath(QStringLiteral("r%1.ini").arg(round));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(fileFor(round));
            file.close();
            const SettingsFileRead read = readSettingsFile(path);
            QVERIFY2(read.ok(), qPrintable(read.detail));
            QVERIFY(rig.window->OpenSettings(read));
            const QList<UnheldEntry> unheld = page.openFile(read);

            const SettingsImage window = rig.window->pageImage();
            for (qsizetype i = 0; i < SettingsImage::size(); ++i)
                QVERIFY2(window.text(i) == page.image().text(i),
                         qPrintable(QStringLiteral("round %1, %2 (%3): window \"%4\", page \"%5\"")
                                        .arg(round)
                                        .arg(QString::fromLatin1(SettingsImage::key(i)),
                                             QString::fromLatin1(SettingsImage::field(i)),
                                             QString::fromLatin1(window.text(i)),
                                             QString::fromLatin1(page.image().text(i)))));
            QCOMPARE(said(unheld), said(rig.window->unheldAtOpen()));
            QCOMPARE(page.invalidGatedFields(), rig.window->invalidGatedFields());
            QVERIFY(page.loaded());
        }
    }
};

QTEST_MAIN(TestPageRules)
#include "tst_PageRules.moc"
