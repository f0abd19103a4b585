/*
 * Builds whole-table settings values for GUI tests and reads back what the page and the simulated
 * device hold. distinctValues walks the settings schema in order, uses each binding's index as a
 * serial, and asks valueFor for a value fitting the bound widget. storeInDevice writes that plan
 * into the SimDevice, and fieldTexts, storeValue and messageTexts give the page's texts, the
 * device's stored text and the messages shown, for comparison. planReadMessage rebuilds the
 * expected read-all message from the plan and the fields bound to several keys.
 */
#include "DeviceValues.h"

#include "Cp1250.h"
#include "FieldCodec.h"
#include "SettingsSchema.h"
#include "SpinEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

#include <algorithm>

namespace {

bool isContactIdField(const QString& name)
{
    return name.startsWith(QLatin1String("edCIDCode")) || name == QLatin1String("edSabotageEvent")
           || name == QLatin1String("edBatteryEvent") || name == QLatin1String("edTestReportCID");
}

// A value the field can take that differs from its design value; an earlier key of a field
// bound several times gets another value than its last key, so the result shows which came last.
QByteArray valueFor(const QWidget* field, const QString& name, int serial, bool last)
{
    // The design value decides the choice: checkboxes flip it, combos step past it, and spin
    // values are moved off it.
    const QByteArray design = QByteArray::fromStdString(designValue(name.toStdString()));
    if (qobject_cast<const QCheckBox*>(field)) {
        const QByteArray other = design == "1" ? "0" : "1";
        return last ? other : design;
    }
    if (auto* combo = qobject_cast<const QComboBox*>(field)) {
        // MatchFixedString compares without case; when the design text is missing, at is -1, so
        // both branches pick item 0.
        const int at = combo->findText(fromCp1250(design), Qt::MatchFixedString);
        const int pick = last ? (at + 1) % combo->count() : std::max(at, 0);
        return toCp1250(combo->itemText(pick));
    }
    if (auto* spin = qobject_cast<const SpinEdit*>(field)) {
        const int span = spin->maximum() - spin->minimum() + 1;
        // Multiplying the serial by 37 spreads neighbouring keys over the range: with minimum 0,
        // maximum 99 and serial 3, v is 11, and a design value of "11" moves it to 12.
        int v = spin->minimum() + (serial * 37) % span;
        if (QByteArray::number(v) == design)
            v = v == spin->maximum() ? spin->minimum() : v + 1;
        return QByteArray::number(v);
    }
    if (name.size() == 5 && name.startsWith(QLatin1String("edO")) && name.endsWith(QLatin1Char('V')))
        return QByteArray::number(name.mid(3, 1).toInt() % 9 + 3); // another mode, 4..9
    if (name == QLatin1String("edTestrepminvalue"))
        return "754"; // 12:34
    if (name.contains(QLatin1String("AccountID")))
        return QByteArray::number(0xA000 + serial, 16).toUpper();
    if (isContactIdField(name))
        return QByteArray::number(0x100 + serial, 16).toUpper();
    return "v" + QByteArray::number(serial);
}

} // namespace

ValuePlan distinctValues(const GuiRig& rig)
{
    ValuePlan plan;
    const auto& schema = settingsSchema();
    // Later bindings overwrite earlier ones, so each field ends up mapped to the key it has last
    // in table order.
    for (const auto& b : schema)
        plan.lastKey[b.field] = b.key;
    for (int i = 0; i < int(schema.size()); ++i) {
        const auto& b = schema[size_t(i)];
        const QWidget* field = rig.find(b.field.c_str());
        Q_ASSERT(field);
        // The schema index is the serial, so each key gets its own value, and last is true only
        // for the field's final key.
        plan.byKey[b.key] =
            valueFor(field, QString::fromStdString(b.field), i, plan.lastKey[b.field] == b.key);
    }
    return plan;
}

void storeInDevice(SimDevice& sim, const ValuePlan& plan)
{
    // QVERIFY2 ends this function at the first key the device rejects, naming that key.
    for (const auto& [key, value] : plan.byKey)
        QVERIFY2(sim.setProperty(key, value.toStdString()), key.c_str());
}

std::map<std::string, QByteArray> fieldTexts(const GuiRig& rig)
{
    std::map<std::string, QByteArray> texts;
    for (const auto& f : settingsFields())
        texts[f] = GetControlValue(rig.find(f.c_str()));
    return texts;
}

int indexOfKey(const std::string& key)
{
    const auto& schema = settingsSchema();
    for (size_t i = 0; i < schema.size(); ++i)
        if (schema[i].key == key)
            return int(i);
    // -1 when no binding has the key.
    return -1;
}

QByteArray storeValue(const SimDevice& sim, const std::string& key)
{
    // Returns "<missing>" when the device has no such key, so a comparison fails visibly and does
    // not throw.
    return QByteArray::fromStdString(sim.property(key).value_or("<missing>"));
}

QStringList fieldsOnSeveralKeys()
{
    std::map<std::string, int> bindings;
    for (const auto& b : settingsSchema())
        ++bindings[b.field];
    QStringList fields;
    for (const auto& f : settingsFields())
        if (bindings[f] > 1)
            fields << QString::fromStdString(f);
    return fields;
}

QString planReadMessage(const GuiRig& rig, const ValuePlan& plan)
{
    // Needs at least one field bound to several keys, or constFirst has nothing to return.
    const std::string first = fieldsOnSeveralKeys().constFirst().toStdString();
    const auto& schema = settingsSchema();
    const auto firstKey =
        std::find_if(schema.begin(), schema.end(),
                     [&first](const SchemaBinding& b) { return b.field == first; });
    // The arguments are the count of such fields, the first one's first key, that key's planned
    // text and the planned text of its last key.
    return rig.window->Lookup("txtReadUnheld")
        .arg(fieldsOnSeveralKeys().size())
        .arg(QString::fromStdString(firstKey->key), fromCp1250(plan.byKey.at(firstKey->key)),
             fromCp1250(plan.byKey.at(plan.lastKey.at(first))));
}

QStringList messageTexts(const GuiRig& rig)
{
    QStringList texts;
    for (const auto& m : rig.dialogs.messages)
        texts << m.text;
    return texts;
}
