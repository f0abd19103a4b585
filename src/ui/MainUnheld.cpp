// The messages that name texts a field could not take: a drop-down list without the item, a
// check box given something else than "0" or "1", a field on several keys given different
// texts. The field then shows something else, and Write or Save would pass that on.

#include "Main.h"

#include "Cp1250.h"

namespace {

constexpr int kNamedAtMost = 10; // a message box stays readable; the rest is "…"

QString quoted(const QByteArray& text)
{
    return QLatin1Char('"') + fromCp1250(text) + QLatin1Char('"');
}

// "name: "given" -> "held"", for each of the first few, a line each.
QString listOf(const QList<UnheldText>& unheld,
               const std::function<QString(const UnheldText&)>& name)
{
    QStringList items;
    for (const UnheldText& u : unheld.first(std::min<qsizetype>(unheld.size(), kNamedAtMost)))
        items.append(QStringLiteral("%1: %2 -> %3").arg(name(u), quoted(u.text), quoted(u.held)));
    if (unheld.size() > kNamedAtMost)
        items.append(QStringLiteral("\u2026"));
    return QLatin1Char('\n') + items.join(QLatin1Char('\n')); // one a line, under the text
}

} // namespace

QString TFormMain::readUnheldText(const QList<UnheldText>& unheld) const
{
    const UnheldText& first = unheld.constFirst();
    return Lookup(QStringLiteral("txtReadUnheld"))
        .arg(unheld.size())
        .arg(QString::fromLatin1(first.key), fromCp1250(first.text), fromCp1250(first.held));
}

QString TFormMain::fileUnheldText(const QString& path, const QList<UnheldText>& unheld) const
{
    return Lookup(QStringLiteral("txtFileUnheld"))
        .arg(unheld.size())
        .arg(path, listOf(unheld, [](const UnheldText& u) { return u.field->objectName(); }));
}

QString TFormMain::compareUnheldText(const QList<UnheldText>& unheld) const
{
    return Lookup(QStringLiteral("txtCompareUnheld"))
        .arg(unheld.size())
        .arg(listOf(unheld, [this](const UnheldText& u) { return fieldPlace(u.field); }));
}
