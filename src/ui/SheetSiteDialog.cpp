/*
 * Builds the site dialog of the handover sheet and keeps its six entries in the program settings
 * store. kEntries pairs each entry's store key and caption key with the SheetSite member it fills.
 * The constructor, rememberedSheetSite and rememberSheetSite all walk that one table. The
 * constructor lists its widgets in the table's order. site() reads the widgets back trimmed and
 * setSite fills them; the dialog itself neither reads nor writes the store.
 */
#include "SheetSiteDialog.h"

#include "LanguageSetting.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Each entry once: its key in the store, its caption, where it goes.
struct SiteEntry
{
    const char* store;
    const char* caption;
    // A pointer to member, so one loop can read or set the matching SheetSite field for each
    // entry.
    QString SheetSite::*member;
};

const SiteEntry kEntries[] = {
    {"SheetSite/company", "txtSheetCompany", &SheetSite::company},
    {"SheetSite/siteName", "txtSheetSiteName", &SheetSite::siteName},
    {"SheetSite/reference", "txtSheetReference", &SheetSite::reference},
    {"SheetSite/address", "txtSheetAddress", &SheetSite::address},
    {"SheetSite/engineer", "txtSheetEngineer", &SheetSite::engineer},
    {"SheetSite/notes", "txtSheetNotes", &SheetSite::notes},
};

} // namespace

SheetSiteDialog::SheetSiteDialog(QWidget* parent, const std::function<QString(const char*)>& text)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SheetSiteDialog"));
    setWindowTitle(text("txtSheetSiteTitle"));
    auto* form = new QFormLayout;
    m_company = new QLineEdit(this);
    m_siteName = new QLineEdit(this);
    m_reference = new QLineEdit(this);
    m_address = new QLineEdit(this);
    m_engineer = new QLineEdit(this);
    m_notes = new QPlainTextEdit(this);
    // Tab moves focus instead of typing a tab character, so the keyboard can leave the notes box.
    m_notes->setTabChangesFocus(true);
    // Four text lines of the current font plus a fixed 12 pixels.
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 4 + 12);
    QWidget* const fields[] = {m_company, m_siteName, m_reference, m_address, m_engineer, m_notes};
    // The count 6, the fields array and kEntries must stay in the same order and length; an entry
    // added to one must be added to all, or captions land on the wrong widgets.
    for (int i = 0; i < 6; ++i) {
        // The object name is the store key after the slash, e.g. "SheetSite/siteName" gives
        // "siteName".
        fields[i]->setObjectName(QString::fromLatin1(kEntries[i].store).section(u'/', 1));
        fields[i]->setAccessibleName(text(kEntries[i].caption));
        form->addRow(text(kEntries[i].caption), fields[i]);
    }
    m_company->setMinimumWidth(m_company->fontMetrics().averageCharWidth() * 40);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Only Cancel is given the window's word; OK keeps the text Qt gives it.
    buttons->button(QDialogButtonBox::Cancel)->setText(text("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

SheetSite SheetSiteDialog::site() const
{
    SheetSite s;
    s.company = m_company->text().trimmed();
    s.siteName = m_siteName->text().trimmed();
    s.reference = m_reference->text().trimmed();
    s.address = m_address->text().trimmed();
    s.engineer = m_engineer->text().trimmed();
    s.notes = m_notes->toPlainText().trimmed();
    return s;
}

void SheetSiteDialog::setSite(const SheetSite& s)
{
    m_company->setText(s.company);
    m_siteName->setText(s.siteName);
    m_reference->setText(s.reference);
    m_address->setText(s.address);
    m_engineer->setText(s.engineer);
    m_notes->setPlainText(s.notes);
}

SheetSite rememberedSheetSite()
{
    SheetSite s;
    for (const SiteEntry& e : kEntries)
        s.*(e.member) = readProgramSetting(QString::fromLatin1(e.store)).toString();
    return s;
}

bool rememberSheetSite(const SheetSite& s)
{
    bool stored = true;
    for (const SiteEntry& e : kEntries)
        stored = writeProgramSetting(QString::fromLatin1(e.store), s.*(e.member)) && stored;
    return stored;
}
