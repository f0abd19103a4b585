/*
 * Works out the login password, and for passwd without arguments also the new one, before any
 * command talks to a device. A password may come from --password, a private file, the terminal, or
 * an environment variable that is consulted only when no option gave one. Every value is checked
 * for control characters. resolvePasswords fills CliOptions.password, sets passwordGiven only on
 * success, and for a bare passwd rewrites args to OLD NEW. Each step returns a PasswordResult
 * whose exit code and message the caller reports, and an empty result is the success path.
 */
#include "CliPasswords.h"

#include "DeviceSession.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The password dialog's own limit, with room to spare: a password file is a line, not a log.
constexpr qint64 kLongestLine = 256;

bool safePassword(const QString& text)
{
    // Rejects C0 controls and DEL, such as a tab or an escape, while characters above 0x7f pass.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

PasswordResult refused(int code, const QString& message)
{
    return {code, message};
}

// One line from the terminal with echo off; nothing when there is no terminal.
std::optional<QString> askTerminal(const char* prompt)
{
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0)
        return std::nullopt;
    termios saved{};
    // If the modes cannot be read, the line is still read, but the typed text is echoed.
    const bool hasModes = ::tcgetattr(tty, &saved) == 0;
    if (hasModes) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still echoes the newline, so later output starts on its own line while the
        // password stays hidden.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    [[maybe_unused]] ssize_t n = ::write(tty, prompt, std::strlen(prompt));
    QByteArray line;
    char c = 0;
    // Reading stops at a newline, at end of input, on a read error or after 256 bytes, and
    // anything past that stays unread.
    while (line.size() < kLongestLine && ::read(tty, &c, 1) == 1 && c != '\n')
        line.append(c);
    // The saved modes are restored before closing, or the terminal would be left without echo.
    if (hasModes)
        ::tcsetattr(tty, TCSAFLUSH, &saved);
    ::close(tty);
    // Drops the carriage return that a terminal sending CRLF leaves behind.
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

PasswordResult checked(const QString& what, const QString& value, QString* target)
{
    if (!safePassword(value))
        return refused(ExitUsage, QStringLiteral("the %1 holds a control character").arg(what));
    *target = value;
    return {};
}

} // namespace

PasswordResult readPasswordFile(const QString& path, QString* password)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW makes open fail when the path is a symbolic link.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return refused(ExitFileError, QStringLiteral("cannot read the password file %1: %2")
                                          .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat info{};
    const bool isFile = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // Any group or other permission bit refuses the file, e.g. mode 0640 is reported as "0640".
    if (!isFile || (info.st_mode & (S_IRWXG | S_IRWXO))) {
        ::close(fd);
        return refused(ExitFileError,
                       isFile ? QStringLiteral("the password file %1 may be read or written by "
                                               "other users (mode %2): chmod 600 %1")
                                    .arg(path)
                                    .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'))
                              : QStringLiteral("the password file %1 is not a file").arg(path));
    }
    // One byte over the limit lets a single read show that a line is too long.
    QByteArray text(kLongestLine + 1, '\0');
    const ssize_t n = ::read(fd, text.data(), text.size());
    ::close(fd);
    if (n < 0)
        return refused(ExitFileError, QStringLiteral("cannot read the password file %1").arg(path));
    text.truncate(n);
    const qsizetype end = text.indexOf('\n');
    // For example, 300 bytes with no newline are refused, while exactly 256 bytes without a
    // newline are taken whole.
    if (end < 0 && text.size() > kLongestLine)
        return refused(ExitFileError,
                       QStringLiteral("the password file %1 holds no short line").arg(path));
    if (end >= 0)
        text.truncate(end);
    if (text.endsWith('\r'))
        text.chop(1);
    return checked(QStringLiteral("password in %1").arg(path), QString::fromLocal8Bit(text),
                   password);
}

PasswordResult resolvePasswords(CliOptions& o)
{
    // --password counts through passwordGiven, because its value may be empty.
    const int sources = int(o.passwordGiven) + int(!o.passwordFile.isEmpty()) + int(o.askPassword);
    if (sources > 1)
        return refused(ExitUsage, QStringLiteral("give the password one way only (--password, "
                                                 "--password-file or --ask-password)"));
    PasswordResult result;
    if (!o.passwordFile.isEmpty()) {
        result = readPasswordFile(o.passwordFile, &o.password);
        // passwordGiven becomes true only when the file was read and accepted.
        o.passwordGiven = result.exitCode == ExitDone;
    } else if (o.askPassword) {
        const auto typed = askTerminal("Password: ");
        if (!typed)
            return refused(ExitUsage, QStringLiteral("--ask-password needs a terminal"));
        result = checked(QStringLiteral("password"), *typed, &o.password);
        o.passwordGiven = result.exitCode == ExitDone;
    } else if (!o.passwordGiven && qEnvironmentVariableIsSet(kPasswordVariable)) {
        result = checked(QString::fromLatin1(kPasswordVariable),
                         qEnvironmentVariable(kPasswordVariable), &o.password);
        o.passwordGiven = result.exitCode == ExitDone;
    }
    // Only a successful passwd given no arguments goes on to collect NEW.
    if (result.exitCode != ExitDone || o.command != QLatin1String("passwd") || !o.args.isEmpty())
        return result;

    // passwd without arguments: OLD is the login password, NEW comes from its own file, the
    // environment or the terminal (asked twice).
    QString newPassword;
    if (!o.newPasswordFile.isEmpty()) {
        result = readPasswordFile(o.newPasswordFile, &newPassword);
    } else if (qEnvironmentVariableIsSet(kNewPasswordVariable)) {
        result = checked(QString::fromLatin1(kNewPasswordVariable),
                         qEnvironmentVariable(kNewPasswordVariable), &newPassword);
    } else {
        const auto first = askTerminal("New password: ");
        if (!first)
            return refused(ExitUsage, QStringLiteral("passwd needs NEW: --new-password-file, %1 "
                                                     "or a terminal")
                                          .arg(QString::fromLatin1(kNewPasswordVariable)));
        const auto again = askTerminal("New password again: ");
        // A terminal that vanishes before the second prompt is also reported as differing
        // passwords.
        if (!again || *again != *first)
            return refused(ExitUsage, QStringLiteral("the new passwords differ"));
        result = checked(QStringLiteral("new password"), *first, &newPassword);
    }
    if (result.exitCode != ExitDone)
        return result;
    // size() counts UTF-16 code units, so a character outside the BMP counts as two.
    if (newPassword.size() != 4)
        return refused(ExitUsage,
                       QStringLiteral("the new password must have exactly 4 characters"));
    // With no password given, OLD is the device's default password.
    const QString oldPassword =
        o.password.isEmpty() ? QString::fromLatin1(DeviceSession::kDefaultPassword) : o.password;
    o.args = QStringList{oldPassword, newPassword};
    return {};
}
