#pragma once
// What the handover sheet says, as data, before any of it is laid out: the site, the device,
// and for each group box of the settings page its rows with caption, value as the page shows
// it, and whether the value differs from the design default and from an intended program.

#include "SettingsImage.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

struct SheetSite
{
    QString company, siteName, reference, address, engineer, notes;
};

// A site file: one JSON object whose members are all optional strings named company,
// siteName, reference, address, engineer and notes. Anything else is refused with *error
// saying why (a misspelt member would otherwise be left off the sheet without a word).
std::optional<SheetSite> sheetSiteFromJson(const QByteArray& json, QString* error);

struct SheetInput
{
    SettingsImage image;
    QString lang = QStringLiteral("en");
    bool showSecrets = false;
    std::optional<SettingsImage> intended; // --against
    QString intendedName;
    SheetSite site;
    bool deviceAttached = false;
    QMap<QByteArray, QByteArray> status; // status key -> device text
    QDateTime readTime;
    QString sourceFile; // the settings file, when no device gave the settings
    QDateTime printedAt;
    QString programVersion;
    QByteArray attachment; // the settings file to attach; empty: none
    QString attachmentName;
};

struct SheetLine
{
    QByteArray field;
    QString caption;
    QString value;
    bool differsFromDefault = false;
    bool differsFromIntended = false;
    QString intendedValue;
};

struct SheetTable
{
    QByteArray box;
    QString title;
    QList<SheetLine> lines;
};

QList<SheetTable> sheetTables(const SheetInput& input);

// A label of the page as the sheet prints it: in the language, without its mnemonic marker
// and closing colon, on one line.
QString sheetCaption(const QString& lang, const std::string& key);

// A text of the sheet itself (SheetTexts), falling back on the window's language tables.
QString sheetWord(const QString& lang, const char* key);
