#pragma once
// The cores of read-all and write-all over the settings bindings, in table order. The window
// adds the busy flag, the messages ("Read error!", "Write error!") and its state updates.

#include "DeviceImage.h"
#include "FieldCodec.h"
#include "PropertyExchange.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>

#include <functional>

class ControlDescList;

struct ReadResult {
    enum Failure { None, NoReply, BadReply, Stopped };
    Failure failure = None;
    int position = -1; // 0-based binding (NoReply, Stopped) or reply (BadReply) where it ended
    QByteArrayList refused; // keys the device refused, in table order (their fields keep theirs)
    // Read into the fields: device texts that a field could not take, the first of each field.
    QList<UnheldText> unheld = {};
    bool ok() const { return failure == None; }
};

struct WriteResult {
    enum Failure { None, NoReply, Stopped };
    Failure failure = None;
    int position = -1; // 0-based binding whose sets all went unanswered, or where it stopped
    int written = 0;   // bindings the device answered, in table order from the first
    QByteArrayList refused; // keys whose set the device answered with a refusal
    // With a read-back: the keys that read back other than sent, or not at all.
    QByteArrayList mismatched;
    bool verified = false;
    // Every set was answered but the read-back was stopped: a complete write, not verified.
    bool readBackStopped = false;
    bool ok() const { return failure == None; }
};

// One read reply taken apart: "key=value\r\nOK" gives key and value; a reply without "=" that
// ends in "!\r\nOK" is the device refusing the key; anything else is bad. Line ends ahead of
// the key are an earlier reply's tail.
struct ReadReply {
    enum Kind { KeyValue, Refused, Bad };
    Kind kind = Bad;
    QByteArray key;
    QByteArray value;
};
ReadReply splitReadReply(const QByteArray& reply);

class ReadWriteRun
{
public:
    using SetProgress = std::function<void(int value)>; // 0 .. descs.count()

    ReadWriteRun(PropertyExchange& exchange, const ControlDescList& settingsDescs);

    // Queries every key; only when all answered are the replies applied, in order.
    ReadResult readAll(const SetProgress& setProgress = {});
    // Queries every key and takes the replies into the device image, changing no field.
    ReadResult queryAll(const SetProgress& setProgress = {});
    // Sets every bound key, three tries each; stops at the first key that never answers. With
    // verify, every key set is then read back and compared with what was sent.
    WriteResult writeAll(const SetProgress& setProgress = {}, bool verify = false);
    // Sets only the keys whose field text differs from the device image, then reads them back.
    WriteResult writeChanged(const SetProgress& setProgress = {});

    // What the device holds, as far as this run has seen; forgotten when it goes away.
    const DeviceImage& image() const { return m_image; }
    void forgetImage() { m_image.forget(); }

    // Ends the run in progress after the exchange in progress: a read at once (a query changes
    // nothing), a write once the set in flight has its answer or its try has timed out.
    void requestStop();
    bool running() const { return m_running; }

    // The raw replies of the last readAll, in table order.
    const QByteArrayList& readReplies() const { return m_readReplies; }

    static constexpr int writeTries = PropertyExchange::setTries;

private:
    ReadResult queryReplies(const SetProgress& setProgress);
    ReadResult queryAndTake(const SetProgress& setProgress, bool toFields);
    ReadResult applyReplies(bool toFields) const;
    WriteResult writeBindings(const QList<int>& bindings, bool verify,
                              const SetProgress& setProgress);
    void readBack(WriteResult& result, const QList<QPair<QByteArray, QByteArray>>& sent);

    PropertyExchange& m_exchange;
    const ControlDescList& m_descs;
    QByteArrayList m_readReplies;
    DeviceImage m_image;
    bool m_running = false;
    bool m_reading = false;
    bool m_stop = false;
};
