#pragma once
// Several bisora-sim children, each serving its own socket in one folder (the endpoint
// socket:DIR/ lists each as a device), and pragant-cli runs against them. Every wait is for an
// exit or an output line.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include <unistd.h>

struct FleetRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// One simulator child; its standard input takes control commands.
class FleetSim
{
public:
    // serial: the USB serial number it gives (--serial); `extra`: more options.
    FleetSim(const QString& socketPath, const QString& serial, const QStringList& extra = {})
        : path(socketPath)
    {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(BISORA_SIM_PATH),
                      QStringList{QStringLiteral("--listen"), path, QStringLiteral("--no-live"),
                                  QStringLiteral("--empty"), QStringLiteral("--serial"), serial} +
                          extra);
        ready = waitForLine(QStringLiteral("serving at"));
    }
    ~FleetSim()
    {
        process.write("quit\n");
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(1000);
    }

    // One control command; its answer line. (Run without --verbose: the device's log would
    // come in between, over several lines.)
    QString command(const QByteArray& line)
    {
        process.readAllStandardOutput();
        process.write(line + "\n");
        QString answer;
        while (waitForLine(QString(), &answer))
            if (!answer.isEmpty())
                return answer;
        return QString();
    }
    // A stored property, as the device holds it.
    QString property(const QByteArray& key)
    {
        const QString line = command("get " + key);
        const QString head = QString::fromLatin1(key) + QLatin1Char('=');
        return line.startsWith(head) ? line.mid(head.size()) : QStringLiteral("<%1>").arg(line);
    }
    // Output reports the host has written to the device so far.
    qint64 reportsIn()
    {
        const QString stats = command("stats");
        const qsizetype at = stats.indexOf(QLatin1String("reports in "));
        return at < 0 ? -1 : stats.mid(at + 11).section(QLatin1Char(' '), 0, 0).toLongLong();
    }
    bool waitForLine(const QString& containing, QString* line = nullptr, int timeoutMs = 5000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            while (process.canReadLine()) {
                const QString l = QString::fromLocal8Bit(process.readLine()).trimmed();
                if (l.contains(containing)) {
                    if (line)
                        *line = l;
                    return true;
                }
            }
            if (!process.waitForReadyRead(100) && process.state() != QProcess::Running)
                return false;
        }
        return false;
    }

    QString path;
    QProcess process;
    bool ready = false;
};

// `count` simulators in `dir`, at dir/d1.sock ... with serial numbers serials[i].
class SimFleet
{
public:
    SimFleet(const QString& folder, const QStringList& serials, const QStringList& extra = {})
        : dir(folder)
    {
        QDir().mkpath(dir);
        for (int i = 0; i < serials.size(); ++i)
            sims.push_back(std::make_unique<FleetSim>(dir + QStringLiteral("/d%1.sock").arg(i + 1),
                                                      serials.at(i), extra));
    }
    bool ready() const
    {
        for (const auto& sim : sims)
            if (!sim->ready)
                return false;
        return true;
    }
    QString endpoint() const { return QStringLiteral("socket:") + dir + QLatin1Char('/'); }
    QString device(const QString& selector) const
    {
        return endpoint() + QLatin1Char(':') + selector;
    }
    FleetSim& at(int i) { return *sims.at(size_t(i)); }

    QString dir;
    std::vector<std::unique_ptr<FleetSim>> sims;
};

// pragant-cli with short time-outs, no terminal and a settings folder of the test's own.
class FleetCli
{
public:
    explicit FleetCli(const QString& configDir) : m_config(configDir) {}

    void start(QProcess& p, const QStringList& args) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config);
        env.remove(QStringLiteral("PRAGANT_PASSWORD"));
        p.setProcessEnvironment(env);
        p.setChildProcessModifier([] { ::setsid(); });
        p.start(QStringLiteral(PRAGANT_CLI_PATH),
                QStringList{QStringLiteral("--reply-timeout"), QStringLiteral("300"),
                            QStringLiteral("--poll-interval"), QStringLiteral("10")} +
                    args);
    }

    FleetRun run(const QStringList& args, int timeoutMs = 60000) const
    {
        QProcess p;
        start(p, args);
        return finish(p, timeoutMs);
    }

    static FleetRun finish(QProcess& p, int timeoutMs)
    {
        FleetRun run;
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return run;
        }
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(p.readAllStandardError());
        return run;
    }

private:
    QString m_config;
};

inline QByteArray fleetFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool fleetWriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
