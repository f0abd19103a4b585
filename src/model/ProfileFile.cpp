#include "ProfileFile.h"

#include "Cp1250.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

QByteArray trimBlanks(const QByteArray& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool isQuote(char c) { return c == '"' || c == '\''; }

bool enclosedInQuotes(const QByteArray& text)
{
    return text.size() >= 2 && isQuote(text.front()) && text.front() == text.back();
}

QByteArray readValue(const QByteArray& raw)
{
    const QByteArray value = trimBlanks(raw);
    return enclosedInQuotes(value) ? value.mid(1, value.size() - 2) : value;
}

// The value as written, so that readValue() gives back exactly `value`.
QByteArray writtenValue(const QByteArray& value)
{
    if (trimBlanks(value) != value || enclosedInQuotes(value))
        return '"' + value + '"';
    return value;
}

bool sameName(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A NUL would end the entry early for every other reader of the dialect.
bool holdsLineBreak(const QByteArray& text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

// The section name of a header line "[name]", or a null array for any other line.
QByteArray headerName(const QByteArray& line)
{
    const QByteArray trimmed = trimBlanks(line);
    const qsizetype close = trimmed.indexOf(']');
    if (!trimmed.startsWith('[') || close < 0)
        return {};
    const QByteArray name = trimBlanks(trimmed.mid(1, close - 1));
    return name.isNull() ? QByteArray("") : name;
}

bool isComment(const QByteArray& line) { return trimBlanks(line).startsWith(';'); }

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

const struct
{
    ProfileFile::Encoding encoding;
    QByteArray mark;
} kByteOrderMarks[] = {
    {ProfileFile::Encoding::Utf8, QByteArrayLiteral("\xEF\xBB\xBF")},
    {ProfileFile::Encoding::Utf16LE, QByteArrayLiteral("\xFF\xFE")},
    {ProfileFile::Encoding::Utf16BE, QByteArrayLiteral("\xFE\xFF")},
};

QStringConverter::Encoding utf16Of(ProfileFile::Encoding e)
{
    return e == ProfileFile::Encoding::Utf16LE ? QStringConverter::Utf16LE
                                               : QStringConverter::Utf16BE;
}

// Writes the whole of `bytes` to a new file beside `target` and renames it over `target`;
// errno-style reason on failure, with the new file removed.
bool replaceDurably(const QByteArray& target, const QByteArray& bytes, QString* reason)
{
    const auto fail = [reason](int error) {
        if (reason)
            *reason = systemReason(error);
        return false;
    };
    struct stat old
    {
    };
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return fail(EISDIR);
    // A file made read-only stays as it is, as on the system the dialect comes from; the folder's
    // permissions alone would let the rename replace it.
    if (exists && ::access(target.constData(), W_OK) != 0)
        return fail(errno);
    if (exists && (old.st_mode & 0222) == 0)
        return fail(EACCES);

    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data()); // created 0600
    if (fd < 0)
        return fail(errno);
    const auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temp.constData());
        return fail(error);
    };
    // The file stays its owner's when someone else (root) saves over it. An ordinary user
    // may not give a file away (EPERM); the file is then theirs already, so that is no failure.
    // The mode is set after, as a change of owner may clear set-id bits.
    if (exists) {
        [[maybe_unused]] const int given = ::fchown(fd, old.st_uid, old.st_gid);
    }
    if (exists && ::fchmod(fd, old.st_mode & 07777) != 0)
        return abandon(errno);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return abandon(n < 0 ? errno : EIO);
        done += n;
    }
    if (::fsync(fd) != 0)
        return abandon(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        return fail(error);
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        return fail(error);
    }
    // The rename itself reaches the disk with the folder; a failure here cannot be undone.
    QByteArray folder = target.left(target.lastIndexOf('/') + 1);
    if (folder.isEmpty())
        folder = ".";
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

struct FileKind
{
    mode_t type;
    const char* name;
};
const FileKind kNotRegular[] = {
    {S_IFIFO, "a pipe"},
    {S_IFCHR, "a character device"},
    {S_IFBLK, "a block device"},
    {S_IFSOCK, "a socket"},
};

QString notRegularReason(mode_t mode)
{
    for (const FileKind& kind : kNotRegular)
        if ((mode & S_IFMT) == kind.type)
            return QStringLiteral("it is %1, not a regular file").arg(QLatin1String(kind.name));
    return QStringLiteral("it is not a regular file");
}

// The whole of a regular file at `path` (links followed) into *content; a missing file is
// empty. Anything else (a pipe, a device) is refused before a byte is read, and opening never
// blocks, so that neither a pipe without a writer nor an endless device can hold the caller.
ProfileFile::LoadFailure readWhole(const QByteArray& path, QByteArray* content, QString* reason)
{
    using Failure = ProfileFile::LoadFailure;
    const auto fail = [reason](const QString& why, Failure failure = Failure::Unreadable) {
        if (reason)
            *reason = why;
        return failure;
    };
    content->clear();
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? Failure::None : fail(systemReason(errno));
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return fail(systemReason(errno));
    if (S_ISDIR(st.st_mode))
        return fail(systemReason(EISDIR));
    if (!S_ISREG(st.st_mode))
        return fail(notRegularReason(st.st_mode), Failure::NotRegular);
    const auto tooLarge = [&] {
        return fail(QStringLiteral("it is larger than %1 MiB, far more than a settings file")
                        .arg(ProfileFile::kMaxFileSize / (1024 * 1024)),
                    Failure::TooLarge);
    };
    if (st.st_size > ProfileFile::kMaxFileSize)
        return tooLarge();
    // The size may change while the file is read: read up to one byte past the cap.
    content->resize(qsizetype(st.st_size) + 1);
    qsizetype done = 0;
    for (;;) {
        if (done == content->size()) {
            if (done > ProfileFile::kMaxFileSize)
                return tooLarge();
            content->resize(std::min<qsizetype>(done * 2, ProfileFile::kMaxFileSize + 1));
        }
        const ssize_t n = ::read(fd, content->data() + done, size_t(content->size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(systemReason(errno));
        if (n == 0)
            break;
        done += n;
    }
    content->truncate(done);
    return Failure::None;
}

} // namespace

bool ProfileFile::load(const QString& path, QString* reason)
{
    m_lines.clear();
    m_encoding = Encoding::Cp1250;
    QByteArray content;
    m_loadFailure = readWhole(QFile::encodeName(path), &content, reason);
    if (m_loadFailure != LoadFailure::None)
        return false;
    for (const auto& bom : kByteOrderMarks) {
        if (!content.startsWith(bom.mark))
            continue;
        m_encoding = bom.encoding;
        content.remove(0, bom.mark.size());
        if (m_encoding != Encoding::Utf8)
            content = QStringDecoder(utf16Of(m_encoding))(content).operator QString().toUtf8();
        break;
    }
    if (content.isEmpty())
        return true;
    m_lines = content.split('\n');
    if (content.endsWith('\n'))
        m_lines.removeLast();
    for (QByteArray& line : m_lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return true;
}

QByteArray ProfileFile::encoded() const
{
    QByteArray text;
    for (const QByteArray& line : m_lines)
        text += line + "\r\n";
    for (const auto& bom : kByteOrderMarks) {
        if (bom.encoding != m_encoding)
            continue;
        if (m_encoding == Encoding::Utf8)
            return bom.mark + text;
        return bom.mark + QByteArray(QStringEncoder(utf16Of(m_encoding))(QString::fromUtf8(text)));
    }
    return text;
}

bool ProfileFile::save(const QString& path, QString* reason) const
{
    QFileInfo info(path);
    // A link is followed, so that the file it names is updated and the link stays.
    const QString target = info.isSymLink() && info.exists() ? info.canonicalFilePath() : path;
    return replaceDurably(QFile::encodeName(target), encoded(), reason);
}

ProfileFile::Entry ProfileFile::locate(const QByteArray& section, const QByteArray& key) const
{
    Entry found;
    const QByteArray wantedSection = trimBlanks(fromPropertyText(section));
    const QByteArray wantedKey = trimBlanks(fromPropertyText(key));
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QByteArray name = headerName(m_lines.at(i));
        if (name.isNull() || !sameName(name, wantedSection))
            continue;
        found.sectionLine = i;
        found.sectionEnd = i + 1;
        for (qsizetype j = i + 1; j < m_lines.size() && headerName(m_lines.at(j)).isNull(); ++j) {
            const QByteArray& line = m_lines.at(j);
            if (isComment(line))
                continue;
            const qsizetype equals = line.indexOf('=');
            if (equals < 0)
                continue;
            found.sectionEnd = j + 1;
            if (found.entryLine < 0 && sameName(trimBlanks(line.left(equals)), wantedKey))
                found.entryLine = j;
        }
        return found; // the first section of the name is the one that counts
    }
    return found;
}

bool ProfileFile::hasSection(const QByteArray& section) const
{
    return locate(section, QByteArray()).sectionLine >= 0;
}

QByteArray ProfileFile::rawValue(const Entry& entry) const
{
    const QByteArray& line = m_lines.at(entry.entryLine);
    return readValue(line.mid(line.indexOf('=') + 1));
}

QByteArray ProfileFile::readString(const QByteArray& section, const QByteArray& key,
                                   const QByteArray& defaultValue) const
{
    const Entry entry = locate(section, key);
    if (entry.entryLine < 0)
        return defaultValue;
    if (m_encoding == Encoding::Cp1250)
        return rawValue(entry);
    return toCp1250(withCedillas(QString::fromUtf8(rawValue(entry))));
}

QString ProfileFile::readText(const QByteArray& section, const QByteArray& key) const
{
    const Entry entry = locate(section, key);
    if (entry.entryLine < 0)
        return QString();
    const QByteArray raw = rawValue(entry);
    const QString text = m_encoding == Encoding::Cp1250 ? fromCp1250(raw) : QString::fromUtf8(raw);
    return text.isNull() ? QString(QLatin1String("")) : text;
}

QByteArray ProfileFile::fromPropertyText(const QByteArray& text) const
{
    return m_encoding == Encoding::Cp1250 ? text : fromCp1250(text).toUtf8();
}

bool ProfileFile::writeString(const QByteArray& section, const QByteArray& key, const QByteArray& value)
{
    const QByteArray name = trimBlanks(key);
    if (holdsLineBreak(section) || section.contains(']') || holdsLineBreak(value) || holdsLineBreak(name)
        || name.isEmpty() || name.contains('=') || name.startsWith('[') || name.startsWith(';'))
        return false;
    // Bytes that code page 1250 leaves undefined have no letter to be written as in a Unicode file.
    if (m_encoding != Encoding::Cp1250)
        for (const QByteArray* text : {&section, &name, &value})
            if (toCp1250(fromCp1250(*text)) != *text)
                return false;
    const QByteArray written = writtenValue(fromPropertyText(value));
    const Entry entry = locate(section, key);
    if (entry.entryLine >= 0) {
        // The entry keeps the spelling its key has in the file.
        const QByteArray& old = m_lines.at(entry.entryLine);
        m_lines[entry.entryLine] = trimBlanks(old.left(old.indexOf('='))) + '=' + written;
    } else if (entry.sectionLine >= 0) {
        m_lines.insert(entry.sectionEnd, fromPropertyText(name) + '=' + written);
    } else {
        m_lines.append('[' + fromPropertyText(trimBlanks(section)) + ']');
        m_lines.append(fromPropertyText(name) + '=' + written);
    }
    return true;
}
