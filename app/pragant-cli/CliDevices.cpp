/*
 * Lists and describes the communicators present, as text lines or JSON, and prints the refusal
 * when a selector matches several. Each device is shown by its --device text, which deviceTextFor
 * works out against a given set of devices, followed by KEY=VALUE fields; value() quotes a text
 * when needed. listCommand keeps the devices the selector matches and, with --probe, logs in to
 * all of them at once through runJobs, each on a DeviceSession of its own. It then builds one line
 * and one JSON object per device from the same fields. refuseSeveral reuses deviceLine on stderr
 * and returns ExitSeveralDevices.
 */
#include "CliDevices.h"

#include "CliInterrupt.h"
#include "CliJobs.h"
#include "CliSession.h"
#include "Cp1250.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <cstdio>

namespace {

// A text stays bare only when it is non-empty and holds no blank, tab or double quote. Anything
// else is wrapped in double quotes with each inner quote written as \", so an empty text prints as
// "" and a b"c prints as "a b\"c".
QString value(const std::string& text)
{
    const QString v = QString::fromStdString(text);
    if (!v.isEmpty() && !v.contains(QLatin1Char(' ')) && !v.contains(QLatin1Char('"')) &&
        !v.contains(QLatin1Char('\t')))
        return v;
    return QLatin1Char('"') + QString(v).replace(QLatin1Char('"'), QStringLiteral("\\\"")) +
           QLatin1Char('"');
}

// What a probe found of one device.
struct Probe
{
    // An empty login means the probe job for this slot never ran, for instance after a stop
    // signal.
    QString login; // "yes", "no" (not answered), "no device" (not attached within --wait)
    QMap<QByteArray, QByteArray> status; // TPv, HWv, FWv as they came
};

// The two arrays run in parallel: index k of one names the same value in the other, so TPv prints
// as type= and FWv as firmware=. Keep both in the same order and length.
const char* const kProbeKeys[] = {"TPv", "HWv", "FWv"};
const char* const kProbeNames[] = {"type", "hardware", "firmware"};

// Each device on a session of its own, all at once: logged in, and its status asked for until
// the type and both versions came or --wait is over.
std::vector<Probe> probe(const CliOptions& options, const DeviceChoice& device,
                         const std::vector<HidInterfaceInfo>& present)
{
    // There is one slot per present device, filled by index, so the results keep the order of
    // present whatever order the jobs end in.
    std::vector<Probe> found(present.size());
    // The thread count equals the device count, so every device is probed at the same time.
    runJobs(int(present.size()), int(present.size()), [&](int index, JobStop& stop) {
        Probe& out = found[size_t(index)];
        // Each job picks its device alone by its path, so two devices with the same serial number
        // cannot be mixed up.
        DeviceSession session(jobSessionOptions(
            options, device.platform, {DeviceSelector::path(present[size_t(index)].path), {}}));
        // The session is the context, so this handler runs on the job's thread. Only the three
        // wanted keys are kept, which means three entries in out.status means all of them came.
        QObject::connect(&session, &DeviceSession::statusRecord, &session,
                         [&out](const QByteArray& key, const QByteArray& text) {
                             for (const char* wanted : kProbeKeys)
                                 if (key == wanted)
                                     out.status.insert(key, text);
                         });
        // The deadline starts before the attach, so time spent attaching and logging in is taken
        // off the status wait below.
        const QDeadlineTimer deadline(qint64(options.waitSeconds) * 1000);
        switch (attachAndLogIn(session, options.waitSeconds, stop)) {
        case AttachResult::LoggedIn:
            out.login = QStringLiteral("yes");
            break;
        case AttachResult::LoginNotAnswered:
            out.login = QStringLiteral("no");
            break;
        // Stopped, NoDevice and Several all show as "no device", and the status wait is skipped
        // for them.
        default:
            out.login = QStringLiteral("no device");
            return;
        }
        // The wait lasts for whatever --wait has left, but never less than 500 ms. For example,
        // with --wait 2 and a 1.8 s login the remaining 200 ms becomes 500.
        stop.waitUntil([&] { return out.status.size() == qsizetype(std::size(kProbeKeys)); },
                       int(std::max<qint64>(deadline.remainingTime(), 500)));
        session.shutDown();
    });
    return found;
}

} // namespace

// Each text is worked out against the whole list, so it picks its device alone among these. The
// texts are joined with ", ".
QString deviceTexts(const QString& endpoint, const std::vector<HidInterfaceInfo>& devices)
{
    QStringList texts;
    for (const HidInterfaceInfo& d : devices)
        texts.append(deviceTextFor(endpoint, d, devices));
    return texts.join(QStringLiteral(", "));
}

QString deviceLine(const QString& endpoint, const HidInterfaceInfo& device,
                   const std::vector<HidInterfaceInfo>& present)
{
    // The first field is the --device text relative to present, the set it must single out. An
    // unknown (negative) interface number prints "", and the release text does not go through
    // value(), so it is never quoted.
    QStringList fields{deviceTextFor(endpoint, device, present)};
    fields << QStringLiteral("serial=") + value(device.serial)
           << QStringLiteral("port=") + value(device.port)
           << QStringLiteral("path=") + value(device.path)
           << QStringLiteral("interface=") +
                  (device.interfaceNumber < 0 ? QStringLiteral("\"\"")
                                              : QString::number(device.interfaceNumber))
           << QStringLiteral("manufacturer=") + value(device.manufacturer)
           << QStringLiteral("product=") + value(device.product)
           << QStringLiteral("release=") + QString::fromStdString(releaseText(device.release));
    return fields.join(QLatin1Char(' '));
}

int refuseSeveral(const QString& given, const QString& endpoint,
                  const std::vector<HidInterfaceInfo>& several)
{
    // %1 is the number of matches and %2 the --device text as the user gave it.
    QStringList lines{QStringLiteral("pragant-cli: %1 devices match --device %2; refusing to "
                                     "choose one, nothing was sent. Name one of them:")
                          .arg(several.size())
                          .arg(given)};
    for (const HidInterfaceInfo& d : several)
        lines.append(QStringLiteral("  ") + deviceLine(endpoint, d, several));
    printBlock(lines, true);
    return ExitSeveralDevices;
}

int listCommand(const CliOptions& options, const DeviceChoice& device)
{
    // all is every device the platform sees, and present is those the selector keeps. Texts are
    // worked out against all, so a text stays unique even beside devices the selector left out.
    const std::vector<HidInterfaceInfo> all = presentDevices(*device.platform);
    const std::vector<HidInterfaceInfo> present = matching(all, device.selector);
    std::vector<Probe> probes;
    // The probe runs only with --probe and at least one device. Otherwise probes stays empty and
    // the i < probes.size() test below adds nothing to any line.
    if (options.probe && !present.empty())
        probes = probe(options, device, present);
    // This is checked after the probe, so a stop signal during it prints no list and ends with
    // ExitInterrupted.
    if (cliInterrupted())
        return failure(ExitInterrupted, QStringLiteral("interrupted"));

    QJsonArray json;
    QStringList lines;
    for (size_t i = 0; i < present.size(); ++i) {
        const HidInterfaceInfo& d = present[i];
        QString line = deviceLine(device.endpoint, d, all);
        QJsonObject object{
            {QStringLiteral("device"), deviceTextFor(device.endpoint, d, all)},
            {QStringLiteral("serial"), QString::fromStdString(d.serial)},
            {QStringLiteral("port"), QString::fromStdString(d.port)},
            {QStringLiteral("path"), QString::fromStdString(d.path)},
            {QStringLiteral("interface"),
             d.interfaceNumber < 0 ? QJsonValue() : QJsonValue(d.interfaceNumber)},
            {QStringLiteral("manufacturer"), QString::fromStdString(d.manufacturer)},
            {QStringLiteral("product"), QString::fromStdString(d.product)},
            {QStringLiteral("release"), QString::fromStdString(releaseText(d.release))},
        };
        if (i < probes.size()) {
            const Probe& p = probes[i];
            line += QStringLiteral(" login=") + value(p.login.toStdString());
            object.insert(QStringLiteral("login"), p.login);
            for (size_t k = 0; k < std::size(kProbeKeys); ++k) {
                // A key that did not arrive within the wait is left out of both the line and the
                // JSON object; it is not printed empty.
                if (!p.status.contains(kProbeKeys[k]))
                    continue;
                // The status text is decoded from CP1250 once, and the same text is used for both
                // the line and the JSON.
                const QString text = fromCp1250(p.status.value(kProbeKeys[k]));
                line += QLatin1Char(' ') + QLatin1String(kProbeNames[k]) + QLatin1Char('=') +
                        value(text.toStdString());
                object.insert(QLatin1String(kProbeNames[k]), text);
            }
        }
        lines.append(line);
        json.append(object);
    }
    // JSON is printed even when nothing matched, as an empty array. The text form instead says on
    // stderr that no communicator is present. Both return ExitDone.
    if (options.json)
        printBlock(
            {QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented)).trimmed()});
    else if (!lines.isEmpty())
        printBlock(lines);
    else
        printBlock({QStringLiteral("pragant-cli: no communicator present (device %1)")
                        .arg(options.device)},
                   true);
    return ExitDone;
}
