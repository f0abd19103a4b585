// The window on a small laptop: every label whole in every language at the design size, both
// pages scrolling rather than squeezing down to the minimum size, every value reachable, the
// pictures drawn for the screen's pixel ratio, message boxes wide enough for their caption.
// CTest runs this at 100, 125, 150 and 200 % (QT_SCALE_FACTOR).

#include "DialogHost.h"
#include "GuiRig.h"
#include "UiFont.h"
#include "fixtures/ViewsSupport.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>

namespace {

const char* const kLanguages[] = {"en", "hu", "ro"};
const char* const kPages[][2] = {{"tsSettings", "sbSettings"}, {"tsStatus", "sbStatus"}};

struct Shown
{
    QWidget* page;
    QScrollArea* scroll;
};

Shown showPage(GuiRig& rig, int index)
{
    auto* tabs = rig.find<QTabWidget>("PageControl1");
    tabs->setCurrentWidget(rig.find(kPages[index][0]));
    auto* scroll = rig.find<QScrollArea>(kPages[index][1]);
    QApplication::processEvents();
    return {tabs->currentWidget(), scroll};
}

// The texts on a page that a user reads: labels, box and button captions.
QStringList cutTexts(QWidget* content)
{
    QStringList cut;
    for (QLabel* lb : content->findChildren<QLabel*>()) {
        if (!lb->isVisibleTo(content) || lb->text().isEmpty() || !lb->pixmap().isNull())
            continue;
        const QFontMetrics fm(lb->font());
        const QRect room = lb->contentsRect();
        const QStringList lines = lb->text().split(u'\n');
        int widest = 0;
        // A label with a buddy draws its mnemonic marker as an underline, taking no room.
        const int flags = lb->buddy() ? Qt::TextShowMnemonic : 0;
        for (const QString& line : lines)
            widest = std::max(widest, fm.size(flags, line.trimmed()).width());
        // A label wraps (or is cut) when one of its own lines is wider than its room, and is
        // cut when its lines are taller than its room.
        if (widest > room.width() || int(lines.size()) * fm.height() > room.height())
            cut << QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                       .arg(lb->objectName(), lb->text())
                       .arg(widest)
                       .arg(lines.size() * fm.height())
                       .arg(room.width())
                       .arg(room.height());
    }
    for (QAbstractButton* b : content->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(content) || b->text().isEmpty())
            continue;
        if (!qobject_cast<QCheckBox*>(b) && !qobject_cast<QRadioButton*>(b))
            continue;
        if (b->width() < b->sizeHint().width())
            cut << QStringLiteral("%1 \"%2\" needs %3, has %4")
                       .arg(b->objectName(), b->text())
                       .arg(b->sizeHint().width())
                       .arg(b->width());
    }
    for (QGroupBox* g : content->findChildren<QGroupBox*>()) {
        if (!g->isVisibleTo(content) || g->title().isEmpty())
            continue;
        if (g->width() < QFontMetrics(g->font()).horizontalAdvance(g->title()) + 16)
            cut << QStringLiteral("%1 title \"%2\"").arg(g->objectName(), g->title());
    }
    return cut;
}

// Group boxes given less height than their contents need.
QStringList squeezedGroups(QWidget* content)
{
    QStringList squeezed;
    for (QGroupBox* g : content->findChildren<QGroupBox*>())
        if (g->isVisibleTo(content) && g->height() < g->minimumSizeHint().height())
            squeezed << QStringLiteral("%1 %2 < %3")
                            .arg(g->objectName())
                            .arg(g->height())
                            .arg(g->minimumSizeHint().height());
    return squeezed;
}

// Fields and values that cannot be brought fully into view by scrolling.
QStringList unreachable(QScrollArea* scroll)
{
    QStringList missed;
    QWidget* content = scroll->widget();
    for (QWidget* w : content->findChildren<QWidget*>()) {
        const bool field = qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                           qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractButton*>(w) ||
                           (qobject_cast<QLabel*>(w) && w->objectName().endsWith("Value"));
        if (!field || !w->isVisibleTo(content) || w->objectName().startsWith("qt_"))
            continue;
        // Scrolled as far as it goes towards the field's top left corner.
        const QPoint at = w->mapTo(content, QPoint(0, 0));
        scroll->horizontalScrollBar()->setValue(at.x());
        scroll->verticalScrollBar()->setValue(at.y());
        // A field wider than the view (a check box across the page) is read at its start.
        const QSize readable(std::min(w->width(), w->sizeHint().width()), w->height());
        const QRect inView(w->mapTo(scroll->viewport(), QPoint(0, 0)), readable);
        if (!scroll->viewport()->rect().contains(inView))
            missed << QStringLiteral("%1 at %2,%3 %4x%5 in %6 (bar %7/%8)")
                          .arg(w->objectName())
                          .arg(inView.x())
                          .arg(inView.y())
                          .arg(inView.width())
                          .arg(inView.height())
                          .arg(scroll->viewport()->height())
                          .arg(scroll->verticalScrollBar()->value())
                          .arg(scroll->verticalScrollBar()->maximum());
    }
    scroll->horizontalScrollBar()->setValue(0);
    scroll->verticalScrollBar()->setValue(0);
    return missed;
}

QString captionOfModal(std::function<void()> open, int* width)
{
    QString caption;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box)
            return;
        caption = box->windowTitle();
        *width = box->width();
        qobject_cast<QDialog*>(box)->accept();
    });
    open();
    return caption;
}

// Whole lines of a list that show at its top, once it holds more than it can show.
int wholeLinesShown(QPlainTextEdit* list)
{
    list->clear();
    for (int n = 1; n <= 30; ++n)
        list->appendPlainText(QStringLiteral("[2026-12-12 15:40:%1] <SIM_A> (Zone %2 alarm)")
                                  .arg(n, 2, 10, QLatin1Char('0'))
                                  .arg(n % 6 + 1));
    list->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    QTextCursor cursor(list->document());
    int shown = 0;
    while (list->cursorRect(cursor).bottom() < list->viewport()->height()) {
        ++shown;
        if (!cursor.movePosition(QTextCursor::NextBlock))
            break;
    }
    list->clear();
    return shown;
}

struct StatusHeights
{
    int list1, list2, version, inputs, chart;
};

StatusHeights statusHeights(const GuiRig& rig)
{
    QApplication::processEvents();
    return {rig.find("memoEventList1")->height(), rig.find("memoEventList2")->height(),
            rig.find("gbVersionInformation")->height(), rig.find("gbInOut")->height(),
            rig.find("panelHistoryChart")->height()};
}

} // namespace

class TestLayout : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(views::clearLanguageStore()); }
    void labelsWholeAtDesignSize_data();
    void labelsWholeAtDesignSize();
    void pagesScrollInsteadOfSqueezing_data();
    void pagesScrollInsteadOfSqueezing();
    void picturesMatchPixelRatio();
    void eventListsShowEightLines_data();
    void eventListsShowEightLines();
    void eventListsTakeSpareHeight();
    void startFitsAvailableArea_data();
    void startFitsAvailableArea();
    void messageBoxKeepsCaption_data();
    void messageBoxKeepsCaption();
};

void TestLayout::labelsWholeAtDesignSize_data()
{
    QTest::addColumn<QString>("language");
    for (const char* code : kLanguages)
        QTest::newRow(code) << QString::fromLatin1(code);
}

void TestLayout::labelsWholeAtDesignSize()
{
    QFETCH(QString, language);
    views::storeLanguage(language);
    GuiRig rig(GuiRig::Setup{.plugged = false});
    rig.window->resize(864, 752);
    QVERIFY(rig.start());
    // Measured in the font the program chooses, not in whatever the machine falls back to.
    QCOMPARE(QFontInfo(rig.find("lbSIM1Test1")->font()).family(),
             QString::fromLatin1(kUiFontFamily));
    QVERIFY(QFontInfo(rig.find("lbSIM1Test1")->font()).bold());

    for (int page = 0; page < 2; ++page) {
        const Shown shown = showPage(rig, page);
        // The design size needs no scrolling across.
        QString widths; // names the group that grew too wide
        for (QGroupBox* g : shown.scroll->widget()->findChildren<QGroupBox*>())
            if (g->minimumSizeHint().width() > shown.scroll->viewport()->width() - 20)
                widths +=
                    QStringLiteral(" %1=%2").arg(g->objectName()).arg(g->minimumSizeHint().width());
        QVERIFY2(shown.scroll->horizontalScrollBar()->maximum() == 0,
                 qPrintable(QStringLiteral("%1 %2:")
                                .arg(kPages[page][0])
                                .arg(shown.scroll->viewport()->width()) +
                            widths));
        const QStringList cut = cutTexts(shown.scroll->widget());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("\n")));
    }
    // The status page fits the design size whole down to the signal and supply chart, which
    // is scrolled to below the SIM columns.
    const Shown status = showPage(rig, 1);
    const auto* chartBox = rig.find<QGroupBox>("gbHistory");
    QVERIFY2(chartBox->geometry().top() <= status.scroll->viewport()->height(),
             qPrintable(QStringLiteral("view %1, chart at %2")
                            .arg(status.scroll->viewport()->height())
                            .arg(chartBox->geometry().top())));
}

void TestLayout::pagesScrollInsteadOfSqueezing_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QSize>("size");
    for (const char* code : kLanguages)
        QTest::addRow("%s minimum", code) << QString::fromLatin1(code) << QSize(760, 400);
    // A 1366 x 768 laptop with a 68-pixel task bar, at the scale this run uses.
    const qreal scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                            ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                            : 1.0;
    const QSize laptop = (QSizeF(1366, 700) / scale).toSize() - QSize(10, 36);
    for (const char* code : kLanguages)
        QTest::addRow("%s laptop", code) << QString::fromLatin1(code) << laptop;
}

void TestLayout::pagesScrollInsteadOfSqueezing()
{
    QFETCH(QString, language);
    QFETCH(QSize, size);
    views::storeLanguage(language);
    GuiRig rig(GuiRig::Setup{.plugged = false});
    QVERIFY(rig.start());
    rig.window->resize(size.expandedTo(rig.window->minimumSize()));
    QApplication::processEvents();

    for (int page = 0; page < 2; ++page) {
        const Shown shown = showPage(rig, page);
        QWidget* content = shown.scroll->widget();
        QVERIFY(content->height() >= content->minimumSizeHint().height());
        const QStringList squeezed = squeezedGroups(content);
        QVERIFY2(squeezed.isEmpty(), qPrintable(squeezed.join("; ")));
        const QStringList missed = unreachable(shown.scroll);
        QVERIFY2(missed.isEmpty(), qPrintable(missed.join(", ")));
    }
    // Below the design height the status page scrolls.
    if (size.height() < 700)
        QVERIFY(showPage(rig, 1).scroll->verticalScrollBar()->maximum() > 0);
}

void TestLayout::picturesMatchPixelRatio()
{
    GuiRig rig(GuiRig::Setup{.plugged = false});
    QVERIFY(rig.start());
    const qreal ratio = rig.window->devicePixelRatioF();
    for (const char* name : {"imgUSB", "imgOK", "imgError"}) {
        auto* img = rig.find<QLabel>(name);
        const QPixmap picture = img->pixmap();
        QVERIFY2(!picture.isNull(), name);
        // Drawn at the screen's pixel size: nothing is stretched when painted.
        QCOMPARE(picture.devicePixelRatio(), ratio);
        const QSizeF pixels = QSizeF(img->size()) * ratio;
        QVERIFY2(qAbs(picture.width() - pixels.width()) < 1 &&
                     qAbs(picture.height() - pixels.height()) < 1,
                 name);
    }
}

void TestLayout::eventListsShowEightLines_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QSize>("size");
    for (const char* code : kLanguages)
        QTest::addRow("%s design", code) << QString::fromLatin1(code) << QSize(864, 752);
    // Below the design size the page scrolls, but the lists keep their lines.
    QTest::addRow("en minimum") << QStringLiteral("en") << QSize(760, 400);
}

// At the design size both lists show eight whole lines, in view down to their last line
// without scrolling the page; the chart keeps its own height.
void TestLayout::eventListsShowEightLines()
{
    QFETCH(QString, language);
    QFETCH(QSize, size);
    views::storeLanguage(language);
    GuiRig rig(GuiRig::Setup{.plugged = false});
    rig.window->resize(size);
    QVERIFY(rig.start());
    const Shown status = showPage(rig, 1);
    for (const char* name : {"memoEventList1", "memoEventList2"}) {
        auto* list = rig.find<QPlainTextEdit>(name);
        const int shown = wholeLinesShown(list);
        QVERIFY2(shown >= 8, qPrintable(QStringLiteral("%1 shows %2 lines").arg(name).arg(shown)));
        if (size == QSize(864, 752)) {
            const int bottom =
                list->mapTo(status.scroll->viewport(), QPoint(0, list->height())).y();
            QVERIFY2(bottom <= status.scroll->viewport()->height(),
                     qPrintable(QStringLiteral("%1 ends at %2 of %3")
                                    .arg(name)
                                    .arg(bottom)
                                    .arg(status.scroll->viewport()->height())));
        }
    }
    auto* chart = rig.find("panelHistoryChart");
    QVERIFY(chart->minimumHeight() >= 150);
    QVERIFY2(chart->height() >= chart->minimumHeight(),
             qPrintable(QString::number(chart->height())));
}

// A taller window gives its height to the event lists, not to the version box, the input
// tiles or the chart.
void TestLayout::eventListsTakeSpareHeight()
{
    views::storeLanguage(QStringLiteral("hu"));
    GuiRig rig(GuiRig::Setup{.plugged = false});
    QVERIFY(rig.start());
    showPage(rig, 1);
    rig.window->resize(864, 1350);
    const StatusHeights tall = statusHeights(rig);
    rig.window->resize(864, 1650);
    const StatusHeights taller = statusHeights(rig);

    QVERIFY2(taller.list1 - tall.list1 >= 280,
             qPrintable(QStringLiteral("%1 -> %2").arg(tall.list1).arg(taller.list1)));
    QCOMPARE(taller.list2, taller.list1);
    QCOMPARE(taller.version, tall.version);
    QCOMPARE(taller.inputs, tall.inputs);
    QCOMPARE(taller.chart, tall.chart);
    QVERIFY(tall.chart >= rig.find("panelHistoryChart")->minimumHeight());
}

void TestLayout::startFitsAvailableArea_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("expected"); // the client size; empty: smaller than designed
    QTest::newRow("full HD") << QRect(0, 0, 1920, 1080) << QSize(864, 752);
    QTest::newRow("laptop less task bar") << QRect(0, 0, 1366, 700) << QSize();
    QTest::newRow("panel at the top") << QRect(0, 32, 1366, 736) << QSize();
    QTest::newRow("narrow") << QRect(0, 0, 800, 600) << QSize();
}

// The design size where it fits, else as much as fits, always at the area's top left.
void TestLayout::startFitsAvailableArea()
{
    QFETCH(QRect, area);
    QFETCH(QSize, expected);
    GuiRig rig(GuiRig::Setup{.plugged = false});
    QVERIFY(rig.start());
    rig.window->resize(864, 752);
    rig.window->fitInto(area);
    QApplication::processEvents();
    QCOMPARE(rig.window->pos(), area.topLeft());
    QVERIFY2(area.contains(rig.window->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(rig.window->frameGeometry().x())
                            .arg(rig.window->frameGeometry().y())
                            .arg(rig.window->frameGeometry().width())
                            .arg(rig.window->frameGeometry().height())));
    if (expected.isValid())
        QCOMPARE(rig.window->size(), expected);
    else
        QVERIFY(rig.window->width() <= 864 && rig.window->height() < 752);
    QVERIFY(rig.window->width() >= 864 || rig.window->width() + 40 >= area.width());
}

void TestLayout::messageBoxKeepsCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::newRow("read error") << "Pragant"
                                << "Read error!";
    QTest::newRow("empty text") << "Pragant"
                                << "";
    QTest::newRow("long caption") << "Bisora Pragant v1.22 - a longer caption"
                                  << "OK";
}

void TestLayout::messageBoxKeepsCaption()
{
    QFETCH(QString, caption);
    QFETCH(QString, text);
    int width = 0;
    const QString shown = captionOfModal(
        [&] { showMessageBox(nullptr, QMessageBox::Warning, caption, text); }, &width);
    QCOMPARE(shown, caption);
    // As wide as the caption needs, or as the screen is.
    const int room =
        std::min(captionRoom(caption), QApplication::primaryScreen()->availableGeometry().width());
    QVERIFY2(width >= room, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(room)));
    // Room for the caption in a bold face with an icon and three buttons beside it.
    QFont bold = QApplication::font();
    bold.setBold(true);
    QVERIFY(width >= std::min(QFontMetrics(bold).horizontalAdvance(caption) + 3 * 24, room));
}

PRAGANT_VIEWS_TEST_MAIN(TestLayout)
#include "tst_Layout.moc"
