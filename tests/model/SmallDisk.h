#pragma once
// A small tmpfs mounted over a folder for as long as the object lives, to make a file system
// full or read-only on purpose. Mounting needs root (CAP_SYS_ADMIN); mounted() says whether it
// worked and why not, so that a test can skip visibly.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

class SmallDisk
{
public:
    SmallDisk(const QString& folder, const char* size) : m_folder(QFile::encodeName(folder))
    {
        const QByteArray options = QByteArray("size=") + size + ",mode=0777";
        if (::mount("tmpfs", m_folder.constData(), "tmpfs", 0, options.constData()) == 0)
            m_mounted = true;
        else
            m_why = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString whyNot() const
    {
        return QStringLiteral("cannot mount a small tmpfs (needs root): ") + m_why;
    }

    bool makeReadOnly()
    {
        return ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) ==
               0;
    }

    // Writes a file until the file system has no room left.
    bool fill(const QString& path)
    {
        QFile filler(path);
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(512, 'f');
        while (filler.write(block) == block.size()) {
        }
        for (int i = 0; i < 512 && filler.write("f", 1) == 1; ++i) {
        }
        return true;
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    QString m_why;
};
