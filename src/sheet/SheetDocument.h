#pragma once
// The handover sheet laid out as a text document and put on pages: A4 through Qt's PDF
// writer, or any printer. Page 1 holds the site, the device, the fingerprint, the date and
// the program; then a table per group box of the settings page, whose header row comes again
// on every page it runs onto; every page ends with "page n of N" and the fingerprint.

#include "SheetContent.h"

#include <QString>

#include <memory>

class QPagedPaintDevice;
class QTextDocument;

// The document for `input`; its pages are cut when it is painted.
std::unique_ptr<QTextDocument> sheetDocument(const SheetInput& input);

// Paints the sheet onto the device's pages (a PDF writer or a printer, already set up with
// its page layout); the number of pages, 0 when the device cannot be painted on.
int paintSheet(const SheetInput& input, QPagedPaintDevice* device);

// The sheet as an A4 PDF at `path`, with the settings file attached when input.attachment
// holds one. Written beside the old file and renamed over it; on failure *error says why and
// the old file stays.
bool writeSheetPdf(const SheetInput& input, const QString& path, QString* error,
                   int* pages = nullptr);
