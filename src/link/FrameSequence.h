#pragma once
// Following the sender's frame counter, to tell when frames were lost between two that
// arrived. A sender numbers its frames with one count per slot or with one count over all
// slots; which of the two a device does is judged from its frames after each attach, once for
// all slots of the connection. A sender that follows neither is taken as it is: no gap can be
// seen in its stream.

#include <cstdint>
#include <functional>

class FrameNumbering
{
public:
    enum class Kind { Judging, PerSlot, AllSlots, None };

    // The device was attached again: its counters may start anywhere.
    void restart();
    Kind kind() const { return m_kind; }
    // Changes with every restart, so that each slot knows to start over.
    unsigned generation() const { return m_generation; }
    // Called on the receiving thread when the judgement is made, once per attach.
    std::function<void(Kind)> onJudged;

    // One frame weighed against both numberings (whether each holds for it); the numbering by
    // which it is then to be judged.
    Kind judge(bool perSlotHolds, bool allSlotsHolds);

private:
    Kind m_kind = Kind::Judging;
    unsigned m_generation = 0;
    int m_perSlotOnly = 0;
    int m_allSlotsOnly = 0;
    int m_both = 0;
    int m_neither = 0;
};

class FrameSequence
{
public:
    explicit FrameSequence(FrameNumbering& numbering);

    // An intact frame of another slot went by.
    void otherSlotFrame();
    // A frame of this slot failed its CRC: lost, and counted as lost here.
    void damagedFrame();
    // An intact frame of this slot: the frames lost since the one before it, less those
    // already counted as damaged; 0 for the first frame after an attach.
    int ownFrame(std::uint8_t counter);

private:
    void followGeneration();

    FrameNumbering& m_numbering;
    unsigned m_generation;
    bool m_haveLast = false;
    std::uint8_t m_last = 0;
    int m_othersSince = 0;  // intact frames of other slots since this slot's last
    int m_damagedSince = 0; // damaged frames of this slot since its last intact one
};
