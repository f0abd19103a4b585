#pragma once
// The cores of read-all and write-all over the settings table, in table order, between the
// device and a settings image. Their callers add what a page shows of them: the fields, the
// messages ("Read error!", "Write error!") and the state of the buttons.

#include "DeviceImage.h"
#include "PropertyExchange.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>

#include <QPair>

#include <functional>

class SettingsImage;

struct ReadResult {
    enum Failure { None, NoReply, BadReply, Stopped };
    Failure failure = None;
    int position = -1;      // 0-based key (NoReply, Stopped) or reply (BadReply) where it ended
    QByteArrayList refused; // keys the device refused, in table order (their fields keep theirs)
    // A complete read: each key the device answered with its text, in table order.
    QList<QPair<QByteArray, QByteArray>> texts = {};
    bool ok() const { return failure == None; }
};

struct WriteResult {
    enum Failure { None, NoReply, Stopped };
    Failure failure = None;
    int position = -1;      // 0-based key whose sets all went unanswered, or where it stopped
    int written = 0;        // keys the device answered, in table order from the first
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
    using SetProgress = std::function<void(int value)>; // 0 .. SettingsImage::size()

    explicit ReadWriteRun(PropertyExchange& exchange);

    // Queries every key; only when all answered are the replies taken apart, and only a read
    // that ended well becomes the device image and gives its texts.
    ReadResult readAll(const SetProgress& setProgress = {});
    // Sets every key to the page's text, three tries each; stops at the first key that never
    // answers. With verify, every key set is then read back and compared with what was sent.
    WriteResult writeAll(const SettingsImage& page, const SetProgress& setProgress = {},
                         bool verify = false);
    // Sets only the keys whose page text differs from the device image, then reads them back.
    WriteResult writeChanged(const SettingsImage& page, const SetProgress& setProgress = {});

    // What the device holds, as far as this run has seen; forgotten when it goes away.
    const DeviceImage& image() const { return m_image; }
    void forgetImage() { m_image.forget(); }
    // A set outside a run that the device answered.
    void noteAnswered(const QByteArray& key, const QByteArray& value)
    {
        m_image.setAnswered(key, value);
    }

    // Ends the run in progress after the exchange in progress: a read at once (a query changes
    // nothing), a write once the set in flight has its answer or its try has timed out.
    void requestStop();
    bool running() const { return m_running; }

    // The raw replies of the last readAll, in table order.
    const QByteArrayList& readReplies() const { return m_readReplies; }

    static constexpr int writeTries = PropertyExchange::setTries;

private:
    ReadResult queryReplies(const SetProgress& setProgress);
    ReadResult takeReplies() const;
    WriteResult writeKeys(const SettingsImage& page, const QList<qsizetype>& keys, bool verify,
                          const SetProgress& setProgress);
    void readBack(WriteResult& result, const QList<QPair<QByteArray, QByteArray>>& sent);

    PropertyExchange& m_exchange;
    QByteArrayList m_readReplies;
    DeviceImage m_image;
    bool m_running = false;
    bool m_reading = false;
    bool m_stop = false;
};
