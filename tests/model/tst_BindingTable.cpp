// The binding tables against a list written out as plain data (tests/model/fixtures): the
// window, the settings file and the simulated device all take their keys from one schema, so
// only an independent list can tell a mistake in it.

#include "ControlDesc.h"
#include "SettingsPageFixture.h"
#include "SettingsSchema.h"
#include "SimDevice.h"

#include <QFile>
#include <QSet>
#include <QTest>
#include <QWidget>

namespace {

// One key paired with one field name. The defaulted == compares both members, and QList equality
// and firstDifference rely on it.
struct Binding
{
    QByteArray key;
    QByteArray field;
    bool operator==(const Binding&) const = default;
};

using Bindings = QList<Binding>;

// The "[settings]" or "[status]" part of the written-out list.
Bindings writtenOut(const QByteArray& part)
{
    // The fixtures folder comes from the PRAGANT_MODEL_FIXTURES macro, joined to the file name by
    // literal concatenation.
    QFile file(QStringLiteral(PRAGANT_MODEL_FIXTURES "/bindings.txt"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read bindings.txt");
    Bindings list;
    bool inside = false;
    // Blank lines and '#' lines are skipped. A "[name]" header turns collection on only when it
    // names the requested part. Inside that part, each line of exactly two space-separated words
    // becomes a pair, and lines with other word counts are ignored.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inside = line == '[' + part + ']';
            continue;
        }
        const QByteArrayList words = line.split(' ');
        if (inside && words.size() == 2)
            list.append({words[0], words[1]});
    }
    return list;
}

Bindings fromSchema(const std::vector<SchemaBinding>& schema)
{
    Bindings list;
    for (const SchemaBinding& b : schema)
        list.append({QByteArray::fromStdString(b.key), QByteArray::fromStdString(b.field)});
    return list;
}

Bindings fromDescs(const ControlDescList& descs)
{
    Bindings list;
    for (int i = 0; i < descs.count(); ++i)
        list.append({descs.at(i).key, descs.at(i).control
                                          ? descs.at(i).control->objectName().toLatin1()
                                          : "<none>"});
    return list;
}

// The first row where two lists differ, for a readable failure.
QString firstDifference(const Bindings& actual, const Bindings& expected)
{
    // Walks to the end of the longer list, reading the shorter side as "<end>", so a missing or
    // extra row is named at its position. Positions count from 1, and the result is empty when the
    // lists match.
    for (qsizetype i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        const Binding a = i < actual.size() ? actual[i] : Binding{"<end>", ""};
        const Binding e = i < expected.size() ? expected[i] : Binding{"<end>", ""};
        if (!(a == e))
            return QStringLiteral("position %1: %2 %3, expected %4 %5")
                .arg(i + 1)
                .arg(QString::fromLatin1(a.key), QString::fromLatin1(a.field),
                     QString::fromLatin1(e.key), QString::fromLatin1(e.field));
    }
    return QString();
}

} // namespace

class TestBindingTable : public QObject
{
    Q_OBJECT
private slots:
    void listIsWhole()
    {
        const Bindings settings = writtenOut("settings");
        const Bindings status = writtenOut("status");
        // There are 288 distinct keys but only 156 distinct fields across both parts, so some keys
        // share a field.
        QCOMPARE(settings.size(), 252);
        QCOMPARE(status.size(), 36);
        QSet<QByteArray> keys, fields;
        for (const Binding& b : settings + status) {
            keys.insert(b.key);
            fields.insert(b.field);
        }
        QCOMPARE(keys.size(), 252 + 36);
        QCOMPARE(fields.size(), 120 + 36);
    }

    // Runs schemaHoldsTheList once for each part.
    void schemaHoldsTheList_data()
    {
        QTest::addColumn<QByteArray>("part");
        QTest::newRow("settings") << QByteArray("settings");
        QTest::newRow("status") << QByteArray("status");
    }

    void schemaHoldsTheList()
    {
        QFETCH(QByteArray, part);
        const Bindings expected = writtenOut(part);
        const Bindings schema = fromSchema(part == "settings" ? settingsSchema() : statusSchema());
        // Lists compare in order, so a reordered schema fails just as a wrong entry does.
        QVERIFY2(schema == expected, qPrintable(firstDifference(schema, expected)));

        // The window's lists bind the same keys to fields of those names, in the same order.
        const auto page = makeSettingsPage();
        const Bindings descs = fromDescs(part == "settings" ? buildSettingsDescs(page.get())
                                                            : buildStatusDescs(page.get()));
        QVERIFY2(descs == expected, qPrintable(firstDifference(descs, expected)));
    }

    void simulatedDeviceKnowsEveryKey()
    {
        SimDevice device;
        QStringList unknown;
        // Every missing key is collected, so a failure lists all of them at once rather than
        // stopping at the first.
        for (const Binding& b : writtenOut("settings"))
            if (!device.property(b.key.toStdString()))
                unknown << QString::fromLatin1(b.key);
        for (const Binding& b : writtenOut("status"))
            if (!device.statusValue(b.key.toStdString()))
                unknown << QString::fromLatin1(b.key);
        QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(u' ')));
    }
};

// The Q_OBJECT class is declared in this .cpp, so its moc output is included at the end of the
// file.
QTEST_MAIN(TestBindingTable)
#include "tst_BindingTable.moc"
