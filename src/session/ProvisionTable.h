#pragma once
// A batch of communicators to prepare: a template settings file and a table of sites (CSV,
// RFC 4180, UTF-8 with or without a byte-order mark, a header row). The table's column
// "device" names each row's device by a selector ("serial=B0042", "port=1-4.2",
// "path=/dev/hidraw3"), an optional column "site" names the site, and every other column is
// named by a settings-file key (a field, "edSIM1AccountID1", "edInName1", ...) whose text
// replaces the template's for that row; an empty cell gives the field an empty text.
//
// Every row is checked as pragant-cli write checks a file before any device is touched: the
// template with the row's texts must be a settings page that the window could write. What a
// row is to hold is a settings image, and its fingerprint.

#include "Csv.h"
#include "DeviceSelector.h"
#include "SettingsImage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct SettingsFileRead;

struct ProvisionRow
{
    qsizetype row = 0;  // the record number in the table, the header being row 1
    QString deviceText; // the selector as the table gives it, e.g. "serial=B0042"
    DeviceSelector selector;
    QString site;
    SettingsImage image;    // the template with the row's texts: what the device is to hold
    QByteArray fingerprint; // settingsFingerprint(image)
};

// One thing that keeps the batch from starting. row 0 is the template (column: its field) or
// the table as a whole (column empty).
struct ProvisionProblem
{
    qsizetype row = 0;
    QString column;
    QString text;
};

struct ProvisionTable
{
    QStringList fields;       // the field columns, as the settings file names them
    QList<ProvisionRow> rows; // every row, when there are no problems
    QList<ProvisionProblem> problems;

    bool ok() const { return problems.isEmpty(); }
};

inline constexpr char kDeviceColumn[] = "device";
inline constexpr char kSiteColumn[] = "site";

// The table checked against the template, which must be a usable settings file (read.ok()).
// Column names match without regard to letter case and blanks around them; a row that is
// wholly empty is left out.
ProvisionTable checkProvisionTable(const CsvTable& table, const SettingsFileRead& templateFile);

// "row 3, column edSIM1AccountID1: ..." / "the template, field cbEOL3: ..." / "...".
QString problemText(const ProvisionProblem& problem);
