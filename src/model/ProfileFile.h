#pragma once
// A Windows profile (INI) file in its own dialect, held as its lines.
// Reading: section and key names match without regard to (ASCII) letter case, blanks around
// keys and values are dropped, one pair of enclosing ' or " around a value is dropped, lines
// starting with ';' are comments, a section header is a line that starts with '[' and holds a
// ']'. Writing replaces an entry in place (keeping its key's spelling), appends a new entry at
// the end of its section and a new section at the end of the file; every other line is kept
// byte for byte. A file is code page 1250 unless it starts with a byte-order mark, and is
// saved in the encoding it was read in, with CR LF line ends.
//
// Sections, keys and values in and out are property text (code page 1250 bytes) whatever the
// file's encoding.

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

class ProfileFile
{
public:
    enum class Encoding { Cp1250, Utf8, Utf16LE, Utf16BE };

    // A settings file is a few KB; a bigger file is not read at all.
    static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

    // A missing file loads as empty. False when the path names anything but a regular file
    // (a folder, a pipe, a device), a file larger than kMaxFileSize, or an existing file that
    // cannot be read; *reason (if given) then says why.
    bool load(const QString& path, QString* reason = nullptr);
    // Why the last load failed, for callers that tell these cases apart.
    enum class LoadFailure { None, Unreadable, NotRegular, TooLarge };
    LoadFailure loadFailure() const { return m_loadFailure; }
    // Atomic and durable: the new content is written beside the old file, flushed, synced and
    // only then renamed over it; on any failure the old file is left as it was and *reason
    // says why. A new file is readable by its owner only; an existing one keeps its mode and,
    // where the saving user may set them, its owner and group.
    bool save(const QString& path, QString* reason = nullptr) const;

    Encoding encoding() const { return m_encoding; }
    bool hasSection(const QByteArray& section) const;

    // The entry's value, or defaultValue when the section or the key is missing.
    QByteArray readString(const QByteArray& section, const QByteArray& key,
                          const QByteArray& defaultValue = {}) const;
    // The value as the file holds it (decoded), or a null string when it is missing; for a file
    // in a Unicode encoding this may hold what code page 1250 cannot.
    QString readText(const QByteArray& section, const QByteArray& key) const;
    // False (and nothing changed) for a section, key or value holding a line break or a NUL, a
    // key holding "=" or starting with "[" or ";", or, in a Unicode file, a byte that code page
    // 1250 leaves undefined: such an entry could not read back as written.
    bool writeString(const QByteArray& section, const QByteArray& key, const QByteArray& value);

    // The lines as held: code page 1250 bytes, or UTF-8 for a file with a byte-order mark.
    const QByteArrayList& lines() const { return m_lines; }

private:
    struct Entry {
        qsizetype sectionLine = -1; // line index of the section header, -1 when absent
        qsizetype entryLine = -1;   // line index of the key's entry, -1 when absent
        qsizetype sectionEnd = -1;  // index after the section's last entry line
    };
    Entry locate(const QByteArray& section, const QByteArray& key) const;
    QByteArray rawValue(const Entry& entry) const;
    QByteArray fromPropertyText(const QByteArray& text) const;
    QByteArray encoded() const;

    QByteArrayList m_lines;
    Encoding m_encoding = Encoding::Cp1250;
    LoadFailure m_loadFailure = LoadFailure::None;
};
