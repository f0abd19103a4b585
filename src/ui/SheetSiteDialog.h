#pragma once
// The site block of the handover sheet, asked before printing or saving it: company, site
// name and reference, address, engineer and notes. What was entered last is kept in the
// program's settings store and offered again.

#include "SheetContent.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QPlainTextEdit;

class SheetSiteDialog : public QDialog
{
    Q_OBJECT

public:
    // `text` gives the sheet's words in the window's language.
    SheetSiteDialog(QWidget* parent, const std::function<QString(const char* key)>& text);

    SheetSite site() const;
    void setSite(const SheetSite& site);

private:
    QLineEdit* m_company;
    QLineEdit* m_siteName;
    QLineEdit* m_reference;
    QLineEdit* m_address;
    QLineEdit* m_engineer;
    QPlainTextEdit* m_notes;
};

// The entries kept from the last time; empty ones when none are kept.
SheetSite rememberedSheetSite();
// Keeps them for the next time; false when the store could not be written.
bool rememberSheetSite(const SheetSite& site);
