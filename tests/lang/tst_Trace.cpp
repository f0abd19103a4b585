// The README's logging rule turns on the program's trace lines.

#include "PragantDebug.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {
// Holds every message the handler below receives in the pragant.debug category; it is global so
// the plain function pointer given to qInstallMessageHandler can reach it.
QStringList traced;
void capture(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    // Messages of every other category are dropped, so unrelated Qt output during the test cannot
    // change the comparison at the end.
    if (qstrcmp(context.category, "pragant.debug") == 0)
        traced << message;
}
} // namespace

class TestTrace : public QObject
{
    Q_OBJECT

private slots:
    void readmeRuleShowsTraceLines()
    {
        QFile readme(QStringLiteral(PRAGANT_README));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QRegularExpression ruleIn(QStringLiteral("QT_LOGGING_RULES=\"([^\"]+)\""));
        const QRegularExpressionMatch m = ruleIn.match(QString::fromUtf8(readme.readAll()));
        QVERIFY(m.hasMatch());

        // Debug output is first switched off everywhere. Only the README's rule can then turn the
        // category back on.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        QVERIFY(!lcPragantDebug().isDebugEnabled());
        // The README text uses ';' between rules, but setFilterRules takes one rule per line. Each
        // ';' becomes a newline before the rules are applied.
        QLoggingCategory::setFilterRules(m.captured(1).replace(u';', u'\n'));
        QVERIFY2(lcPragantDebug().isDebugEnabled(), qPrintable(m.captured(1)));

        // The old handler is restored straight after the one qCDebug call, so only that line can
        // be captured.
        const QtMessageHandler previous = qInstallMessageHandler(capture);
        qCDebug(lcPragantDebug) << "trace";
        qInstallMessageHandler(previous);
        QCOMPARE(traced, QStringList{QStringLiteral("trace")});
    }
};

QTEST_GUILESS_MAIN(TestTrace)
#include "tst_Trace.moc"
