// Frame counters: a gap in the sender's numbering, or a frame that fails its CRC, reaches the
// slot's receivers as a loss before the text that follows it; the numbering (per slot, over
// all slots, none) is judged from the frames themselves and again after each attach.

#include "ConnectionInterface.h"
#include "LinkCheck.h"
#include "Recorders.h"

#include <map>
#include <memory>

namespace {

enum class Numbering { PerSlot, AllSlots, None };
enum class Fate { Arrives, Lost, Damaged };

struct Sent
{
    std::uint16_t slot;
    std::string text;
    Fate fate = Fate::Arrives;
};

// Numbers frames as a device would and lets some of them come to harm on the way.
class Sender
{
public:
    explicit Sender(Numbering numbering, std::uint8_t start = 0) : numbering(numbering), all(start)
    {
    }

    Bytes stream(const std::vector<Sent>& frames)
    {
        Bytes bytes;
        for (const Sent& sent : frames) {
            std::uint8_t counter = 0;
            if (numbering == Numbering::PerSlot)
                counter = perSlot.try_emplace(sent.slot, all).first->second++;
            else if (numbering == Numbering::AllSlots)
                counter = all++;
            SlotFrame frame = buildSlotFrame(
                counter, sent.slot, reinterpret_cast<const std::uint8_t*>(sent.text.data()),
                static_cast<int>(sent.text.size()));
            if (sent.fate == Fate::Lost)
                continue;
            if (sent.fate == Fate::Damaged)
                frame[22] ^= 0x5A;
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
        return bytes;
    }

private:
    Numbering numbering;
    std::uint8_t all;
    std::map<std::uint16_t, std::uint8_t> perSlot;
};

// What a slot's receiver saw, in order: texts, and "#n" for n frames lost.
class Transcript : public Connection
{
public:
    bool IsOpen() override { return false; }
    void Write(const std::uint8_t*, int) override {}
    void WriteText(std::string_view) override {}
    bool Open() override { return false; }
    void Close() override {}
    std::string GetName() override { return {}; }
    void OnReceive(const std::uint8_t* bytes, int count) override
    {
        seen += (seen.empty() ? "" : " ") + std::string(bytes, bytes + count);
    }
    void OnLost(int frames) override
    {
        seen += (seen.empty() ? "#" : " #") + std::to_string(frames);
    }
    std::string seen;
};

struct Link
{
    RecordingConnection parent;
    std::map<std::uint16_t, std::unique_ptr<Slot>> slots;
    std::map<std::uint16_t, Transcript> transcripts;
    std::vector<FrameNumbering::Kind> judged;

    Link()
    {
        parent.frameNumbering().onJudged = [this](FrameNumbering::Kind kind) {
            judged.push_back(kind);
        };
        for (std::uint16_t id : {3, 4, 6}) {
            slots[id] = parent.CreateSlot(id);
            slots[id]->receivers.append(&transcripts[id]);
        }
    }
    void feed(const Bytes& bytes)
    {
        parent.OnReceive(bytes.data(), static_cast<int>(bytes.size()));
    }
};

using Kind = FrameNumbering::Kind;

void gapsAndJudgements()
{
    const Fate lost = Fate::Lost, damaged = Fate::Damaged;
    const struct
    {
        const char* name;
        Numbering numbering;
        std::uint8_t start;
        std::vector<Sent> frames;
        std::string slot6;
        std::string slot4;
        Kind kind;
    } rows[] = {
        {"per slot, all arrive",
         Numbering::PerSlot,
         0,
         {{6, "a"}, {6, "b"}, {6, "c"}},
         "a b c",
         "",
         Kind::Judging},
        {"per slot, a middle frame lost",
         Numbering::PerSlot,
         0,
         {{6, "a"}, {6, "b", lost}, {6, "c"}},
         "a #1 c",
         "",
         Kind::Judging},
        {"per slot, two frames lost",
         Numbering::PerSlot,
         0,
         {{6, "a"}, {6, "b", lost}, {6, "c", lost}, {6, "d"}},
         "a #2 d",
         "",
         Kind::Judging},
        {"a damaged frame counts once",
         Numbering::PerSlot,
         0,
         {{6, "a"}, {6, "b", damaged}, {6, "c"}},
         "a #1 c",
         "",
         Kind::Judging},
        {"counter wraps",
         Numbering::PerSlot,
         254,
         {{6, "a"}, {6, "b"}, {6, "c"}, {6, "d"}},
         "a b c d",
         "",
         Kind::Judging},
        {"per slot judged from interleaved slots",
         Numbering::PerSlot,
         0,
         {{6, "a"}, {4, "x"}, {6, "b"}, {4, "y"}, {6, "c"}, {4, "z"}, {6, "d", lost}, {6, "e"}},
         "a b c #1 e",
         "x y z",
         Kind::PerSlot},
        {"a lost frame of another slot is no gap per slot",
         Numbering::PerSlot,
         0,
         {{6, "a"}, {4, "x"}, {6, "b"}, {4, "y"}, {6, "c"}, {4, "z", lost}, {6, "d"}, {4, "w"}},
         "a b c d",
         "x y #1 w",
         Kind::PerSlot},
        {"all slots judged from interleaved slots",
         Numbering::AllSlots,
         0,
         {{6, "a"}, {4, "x"}, {6, "b"}, {4, "y"}, {6, "c"}, {6, "d", lost}, {6, "e"}},
         "a b c #1 e",
         "x y",
         Kind::AllSlots},
        // Whose frame it was cannot be told: both slots drop what they hold.
        {"all slots, another slot's frame lost",
         Numbering::AllSlots,
         0,
         {{6, "a"}, {4, "x"}, {6, "b"}, {4, "y"}, {6, "c"}, {4, "z", lost}, {6, "d"}, {4, "w"}},
         "a b c #1 d",
         "x y #1 w",
         Kind::AllSlots},
        {"all slots, a slot nobody listens to",
         Numbering::AllSlots,
         0,
         {{6, "a"}, {5, "q"}, {6, "b"}, {5, "q"}, {6, "c"}, {5, "q"}, {6, "d"}},
         "a b c d",
         "",
         Kind::AllSlots},
        // A constant counter contradicts both numberings; after three such frames the device
        // is taken as it is, and from then on only a damaged frame shows.
        {"no numbering",
         Numbering::None,
         0,
         {{6, "a"},
          {6, "b"},
          {6, "c"},
          {6, "d"},
          {6, "e", lost},
          {6, "f"},
          {6, "g", damaged},
          {6, "h"}},
         "a #255 b #255 c d f #1 h",
         "",
         Kind::None},
    };
    for (const auto& row : rows) {
        linkcheck::Row r(row.name);
        Link link;
        Sender sender(row.numbering, row.start);
        link.feed(sender.stream(row.frames));
        CHECK_EQ(link.transcripts[6].seen, row.slot6);
        CHECK_EQ(link.transcripts[4].seen, row.slot4);
        CHECK(link.parent.frameNumbering().kind() == row.kind);
        // Judged once for all slots, or not yet.
        CHECK_EQ(link.judged.size(), row.kind == Kind::Judging ? 0u : 1u);
    }
}

void attachStartsAfresh()
{
    Link link;
    Sender first(Numbering::PerSlot, 0);
    link.feed(first.stream({{6, "a"}, {4, "x"}, {6, "b"}, {4, "y"}, {6, "c"}}));
    CHECK(link.parent.frameNumbering().kind() == Kind::PerSlot);

    // Another device, or the same one after a restart: its counters start elsewhere, and it
    // may number the other way.
    link.parent.frameNumbering().restart();
    CHECK(link.parent.frameNumbering().kind() == Kind::Judging);
    Sender second(Numbering::AllSlots, 200);
    link.feed(second.stream(
        {{6, "d"}, {4, "z"}, {6, "e"}, {4, "w"}, {6, "f"}, {6, "g", Fate::Lost}, {6, "h"}}));
    CHECK_EQ(link.transcripts[6].seen, std::string("a b c d e f #1 h"));
    CHECK(link.parent.frameNumbering().kind() == Kind::AllSlots);
    CHECK_EQ(link.judged.size(), 2u);
}

void lossReachesTheResponseCallback()
{
    struct Seen
    {
        std::string text;
    } seen;
    ResponseConnection response(&seen, [](void* context, const std::uint8_t* bytes, int count) {
        static_cast<Seen*>(context)->text.append(bytes, bytes + count);
    });
    response.setLostCallback([](void* context, int frames) {
        static_cast<Seen*>(context)->text += "<" + std::to_string(frames) + ">";
    });
    RecordingConnection parent;
    Slot slot(6, &parent);
    slot.receivers.append(&response);
    Sender sender(Numbering::PerSlot);
    const Bytes bytes = sender.stream({{6, "KEY=abc"}, {6, "def", Fate::Lost}, {6, "\r\nOK"}});
    // One byte per call: the loss is told when the frame after the gap is complete, before
    // its text.
    for (std::uint8_t byte : bytes)
        parent.OnReceive(&byte, 1);
    CHECK_EQ(seen.text, std::string("KEY=abc<1>\r\nOK"));
}

} // namespace

int main()
{
    return linkcheck::runTests({
        {"gapsAndJudgements", gapsAndJudgements},
        {"attachStartsAfresh", attachStartsAfresh},
        {"lossReachesTheResponseCallback", lossReachesTheResponseCallback},
    });
}
