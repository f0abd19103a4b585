// The sheet's table of group boxes and rows, held against the window's design: every
// settings field once, in the group box that holds it on the page, captioned by the labels
// that head its row and its column there, in every language.

#include "LangTables.h"
#include "SettingsSchema.h"
#include "SheetContent.h"
#include "SheetLayout.h"
#include "SheetTexts.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QTest>
#include <QXmlStreamReader>

namespace {

struct UiWidget
{
    QString name;
    QString cls;
    QString box;  // the innermost group box of the settings page that holds it
    QString grid; // the layout that places it
    int row = -1, column = -1, rowSpan = 1, columnSpan = 1;
    QString text; // its text property, if any
};

// The widgets of the settings tab, with the group box and grid cell that place them.
QHash<QString, UiWidget> settingsPageWidgets()
{
    QFile file(QStringLiteral(PRAGANT_MAIN_UI));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    QHash<QString, UiWidget> widgets;
    struct Open
    {
        QString element, name, cls;
        int row = -1, column = -1, rowSpan = 1, columnSpan = 1;
    };
    QList<Open> stack;
    bool inSettings = false;
    int settingsDepth = -1;
    QString pendingProperty;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            Open o;
            o.element = xml.name().toString();
            const auto a = xml.attributes();
            o.name = a.value(QStringLiteral("name")).toString();
            o.cls = a.value(QStringLiteral("class")).toString();
            if (o.element == QLatin1String("item")) {
                o.row = a.hasAttribute(QStringLiteral("row"))
                            ? a.value(QStringLiteral("row")).toInt()
                            : -1;
                o.column = a.hasAttribute(QStringLiteral("column"))
                               ? a.value(QStringLiteral("column")).toInt()
                               : -1;
                o.rowSpan = a.hasAttribute(QStringLiteral("rowspan"))
                                ? a.value(QStringLiteral("rowspan")).toInt()
                                : 1;
                o.columnSpan = a.hasAttribute(QStringLiteral("colspan"))
                                   ? a.value(QStringLiteral("colspan")).toInt()
                                   : 1;
            }
            stack.append(o);
            if (o.element == QLatin1String("widget") && o.name == QLatin1String("tsSettings")) {
                inSettings = true;
                settingsDepth = int(stack.size());
            }
            if (inSettings && o.element == QLatin1String("widget")) {
                UiWidget w;
                w.name = o.name;
                w.cls = o.cls;
                for (qsizetype i = stack.size() - 2; i >= 0; --i) {
                    if (w.box.isEmpty() && stack[i].element == QLatin1String("widget") &&
                        stack[i].cls == QLatin1String("QGroupBox"))
                        w.box = stack[i].name;
                }
                if (stack.size() >= 3 && stack[stack.size() - 2].element == QLatin1String("item")) {
                    const Open& item = stack[stack.size() - 2];
                    w.row = item.row;
                    w.column = item.column;
                    w.rowSpan = item.rowSpan;
                    w.columnSpan = item.columnSpan;
                    w.grid = stack[stack.size() - 3].name;
                }
                widgets.insert(w.name, w);
            }
            if (o.element == QLatin1String("property"))
                pendingProperty = o.name;
            if (o.element == QLatin1String("string") && pendingProperty == QLatin1String("text")) {
                // The property's widget: the nearest widget element below it on the stack.
                for (qsizetype i = stack.size() - 1; i >= 0; --i)
                    if (stack[i].element == QLatin1String("widget")) {
                        if (widgets.contains(stack[i].name))
                            widgets[stack[i].name].text = xml.readElementText();
                        stack.removeLast();
                        break;
                    }
            }
        } else if (xml.isEndElement()) {
            if (int(stack.size()) == settingsDepth)
                inSettings = false;
            if (!stack.isEmpty()) {
                if (stack.last().element == QLatin1String("property"))
                    pendingProperty.clear();
                stack.removeLast();
            }
        }
    }
    return widgets;
}

QString bare(QString text)
{
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text;
}

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

class TestSheetLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_ui = settingsPageWidgets();
        QVERIFY2(m_ui.size() > 200, "the settings page of Main.ui was not found");
    }

    // Every settings field is on the sheet once; nothing else is.
    void everyFieldOnce()
    {
        QHash<QString, int> seen;
        for (const SheetGroup& g : sheetGroups())
            for (const SheetRow& r : g.rows)
                ++seen[q(r.field)];
        for (const std::string& f : settingsFields())
            QVERIFY2(seen.value(q(f)) == 1, f.c_str());
        QCOMPARE(seen.size(), qsizetype(settingsFields().size()));
    }

    // Each table is a group box of the page, in the page's order, and each row's field and
    // captions lie in that box.
    void groupsAreTheBoxesOfThePage()
    {
        QStringList pageBoxes;
        for (const UiWidget& w : m_ui)
            if (w.cls == QLatin1String("QGroupBox"))
                pageBoxes.append(w.name);
        QSet<QString> boxesWithSettings;
        for (const std::string& f : settingsFields()) {
            QVERIFY2(m_ui.contains(q(f)), f.c_str());
            boxesWithSettings.insert(m_ui.value(q(f)).box);
        }
        QSet<QString> sheetBoxes;
        for (const SheetGroup& g : sheetGroups()) {
            QVERIFY2(pageBoxes.contains(q(g.box)), g.box.c_str());
            sheetBoxes.insert(q(g.box));
            const bool titleOnPage = m_ui.contains(q(g.title));
            QVERIFY2(titleOnPage
                         ? (m_ui.value(q(g.title)).box == q(g.box) || q(g.title) == q(g.box))
                         : !sheetText(QStringLiteral("en"), g.title.c_str()).isEmpty(),
                     g.title.c_str());
            for (const SheetRow& r : g.rows) {
                QCOMPARE(m_ui.value(q(r.field)).box, q(g.box));
                for (const std::string& key : r.captions)
                    QVERIFY2(m_ui.value(q(key)).box == q(g.box), (r.field + " " + key).c_str());
            }
        }
        QCOMPARE(sheetBoxes, boxesWithSettings);
    }

    // A caption is made of the labels that head the field's row (same grid row) and its
    // column (same column, above it), and the nearest label above the field is one of them.
    void captionsHeadTheFieldsRowAndColumn()
    {
        for (const SheetGroup& g : sheetGroups())
            for (const SheetRow& r : g.rows) {
                const UiWidget field = m_ui.value(q(r.field));
                if (field.row < 0 || r.captions == std::vector<std::string>{r.field})
                    continue; // a nested layout (the report's time), or a box with its own text
                const QString what = q(r.field);
                for (const std::string& key : r.captions) {
                    const UiWidget label = m_ui.value(q(key));
                    QVERIFY2(label.grid == field.grid, qPrintable(what + u' ' + q(key)));
                    const bool sameRow = label.row == field.row && label.column < field.column;
                    const bool above = label.row < field.row && label.column <= field.column &&
                                       field.column < label.column + label.columnSpan;
                    QVERIFY2(sameRow || above, qPrintable(what + u' ' + q(key)));
                }
                // The nearest label above, in the field's column.
                const UiWidget* nearest = nullptr;
                for (const UiWidget& w : m_ui)
                    if (w.grid == field.grid && w.cls == QLatin1String("QLabel") &&
                        w.row < field.row && w.column <= field.column &&
                        field.column < w.column + w.columnSpan &&
                        (!nearest || w.row > nearest->row))
                        nearest = &w;
                if (nearest && nearest->column == field.column) {
                    bool among = false;
                    for (const std::string& key : r.captions)
                        among = among || q(key) == nearest->name;
                    QVERIFY2(among, qPrintable(what + QStringLiteral(" lacks ") + nearest->name));
                }
                // Its row's heading at the row's start.
                if (field.column > 0) {
                    const UiWidget head = m_ui.value(q(r.captions.front()));
                    QVERIFY2(head.row == field.row, qPrintable(what));
                }
            }
    }

    // Each caption reads in every language as the page's label does: from the language table,
    // or, for a label the tables lack, as the design spells it.
    void captionTextsInEveryLanguage()
    {
        for (const SheetGroup& g : sheetGroups())
            for (const SheetRow& r : g.rows)
                for (const std::string& key : r.captions)
                    for (const QString& lang :
                         {QStringLiteral("en"), QStringLiteral("hu"), QStringLiteral("ro")}) {
                        const QString table = tableText(lang, key.c_str());
                        const QString fixed = q(fixedCaption(key));
                        QVERIFY2(table.isEmpty() != fixed.isEmpty(), key.c_str());
                        if (!fixed.isEmpty())
                            QCOMPARE(fixed, m_ui.value(q(key)).text);
                        const QString expected = bare(table.isEmpty() ? fixed : table);
                        QCOMPARE(sheetCaption(lang, key), expected);
                        QVERIFY(!expected.isEmpty());
                    }
    }

private:
    QHash<QString, UiWidget> m_ui;
};

QTEST_GUILESS_MAIN(TestSheetLayout)
#include "tst_SheetLayout.moc"
