#include "AccessibleNames.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QWidget>

namespace {

QLayoutItem* itemAt(const QGridLayout* grid, int row, int column)
{
    return grid->itemAtPosition(row, column);
}

QWidget* widgetAt(const QGridLayout* grid, int row, int column)
{
    const QLayoutItem* item = itemAt(grid, row, column);
    return item ? item->widget() : nullptr;
}

// A caption as it is read out: no mnemonic marker, one line, no closing colon.
QString spoken(const QLabel* label)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString text = label->text();
    text.remove(QLatin1Char('&'));
    text = text.replace(blanks, QStringLiteral(" ")).trimmed();
    while (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

QLabel* captionLabel(QWidget* w)
{
    auto* label = qobject_cast<QLabel*>(w);
    return label && label->pixmap().isNull() && !spoken(label).isEmpty() ? label : nullptr;
}

bool isField(const QWidget* w)
{
    if (!w || !(w->focusPolicy() & Qt::TabFocus))
        return false;
    // A button or check box with a text of its own is named by it.
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    return !button || button->text().isEmpty();
}

// The fields of a cell: its widget, or those of the layout it holds.
QList<QWidget*> fieldsIn(QLayoutItem* item)
{
    QList<QWidget*> fields;
    if (!item)
        return fields;
    if (isField(item->widget()))
        fields << item->widget();
    if (QLayout* layout = item->layout())
        for (int i = 0; i < layout->count(); ++i)
            fields << fieldsIn(layout->itemAt(i));
    return fields;
}

int firstColumnOf(const QGridLayout* grid, QWidget* w)
{
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(w), &row, &column, &rowSpan, &columnSpan);
    return column;
}

// The caption of a cell's column: the nearest label above it, past the fields of the rows
// above and past empty cells, with the labels stacked right on top of it ("Interval" over
// "(hours)", "Receiver pairs" over "1AB"), top first. A title that starts at the first column
// heads a section, not a column.
QStringList columnCaptions(const QGridLayout* grid, int row, int column)
{
    QStringList captions;
    for (int above = row - 1; above >= 0; --above) {
        QWidget* cell = widgetAt(grid, above, column);
        const QLabel* label = captionLabel(cell);
        const bool sectionTitle = label && column > 0 && firstColumnOf(grid, cell) == 0;
        if (label && !sectionTitle) {
            const QString text = spoken(label);
            if (captions.isEmpty() || captions.first() != text)
                captions.prepend(text);
            continue;
        }
        const bool passable = !cell || (cell->focusPolicy() & Qt::TabFocus);
        if (!captions.isEmpty() || !passable)
            break;
    }
    return captions;
}

void nameGrid(QGridLayout* grid)
{
    for (int row = 0; row < grid->rowCount(); ++row) {
        QLabel* rowCaption = captionLabel(widgetAt(grid, row, 0));
        for (int column = 1; column < grid->columnCount(); ++column) {
            QLayoutItem* item = itemAt(grid, row, column);
            // A cell spanning columns is met once, at its first column.
            if (!item || (column > 1 && itemAt(grid, row, column - 1) == item))
                continue;
            const QList<QWidget*> fields = fieldsIn(item);
            if (fields.isEmpty())
                continue;
            // A caption right beside a field inside the row ("PIN:") is the field's own.
            QLabel* ownCaption =
                column > 1 ? captionLabel(widgetAt(grid, row, column - 1)) : nullptr;
            QStringList parts;
            if (ownCaption)
                parts << spoken(ownCaption);
            else if (rowCaption)
                parts << spoken(rowCaption);
            if (!ownCaption)
                parts << columnCaptions(grid, row, column);
            for (QWidget* field : fields)
                if (!parts.isEmpty())
                    field->setAccessibleName(parts.join(QLatin1Char(' ')));
            for (QLabel* caption : {ownCaption, rowCaption})
                if (caption && !caption->buddy())
                    caption->setBuddy(fields.first());
        }
    }
}

} // namespace

void nameGridControls(QWidget* root)
{
    for (QGridLayout* grid : root->findChildren<QGridLayout*>())
        nameGrid(grid);
}
