#include "FrameSequence.h"

#include <algorithm>

namespace {
// Evidence a judgement needs. Two frames that only one numbering explains decide for it; a
// device that numbers at all explains far more frames than it contradicts, so three frames
// that neither explains, outweighing all others, mean it does not number them.
constexpr int kDeciding = 2;
constexpr int kUnnumbered = 3;
} // namespace

void FrameNumbering::restart()
{
    m_kind = Kind::Judging;
    ++m_generation;
    m_perSlotOnly = m_allSlotsOnly = m_both = m_neither = 0;
}

FrameNumbering::Kind FrameNumbering::judge(bool perSlotHolds, bool allSlotsHolds)
{
    if (m_kind != Kind::Judging)
        return m_kind;
    if (perSlotHolds && allSlotsHolds)
        ++m_both;
    else if (perSlotHolds)
        ++m_perSlotOnly;
    else if (allSlotsHolds)
        ++m_allSlotsOnly;
    else
        ++m_neither;
    if (m_perSlotOnly >= kDeciding && m_perSlotOnly >= m_allSlotsOnly + kDeciding)
        m_kind = Kind::PerSlot;
    else if (m_allSlotsOnly >= kDeciding && m_allSlotsOnly >= m_perSlotOnly + kDeciding)
        m_kind = Kind::AllSlots;
    else if (m_neither >= kUnnumbered && m_neither > m_both + m_perSlotOnly + m_allSlotsOnly)
        m_kind = Kind::None;
    if (m_kind != Kind::Judging && onJudged)
        onJudged(m_kind);
    return m_kind;
}

FrameSequence::FrameSequence(FrameNumbering& numbering)
    : m_numbering(numbering), m_generation(numbering.generation())
{
}

void FrameSequence::followGeneration()
{
    if (m_generation == m_numbering.generation())
        return;
    m_generation = m_numbering.generation();
    m_haveLast = false;
    m_othersSince = 0;
    m_damagedSince = 0;
}

void FrameSequence::otherSlotFrame()
{
    followGeneration();
    ++m_othersSince;
}

void FrameSequence::damagedFrame()
{
    followGeneration();
    ++m_damagedSince;
}

int FrameSequence::ownFrame(std::uint8_t counter)
{
    followGeneration();
    const int damaged = m_damagedSince;
    const int othersSince = m_othersSince;
    m_othersSince = 0;
    m_damagedSince = 0;
    if (!m_haveLast) {
        m_haveLast = true;
        m_last = counter;
        return 0;
    }
    // Frames missing under each numbering, modulo the counter's 256.
    const int perSlotGap = (counter - m_last - 1) & 0xFF;
    const int allSlotsGap = (counter - m_last - 1 - othersSince) & 0xFF;
    m_last = counter;
    // A damaged frame took its number: that gap is already counted.
    const bool perSlotHolds = perSlotGap <= damaged;
    const bool allSlotsHolds = allSlotsGap <= damaged;
    switch (m_numbering.judge(perSlotHolds, allSlotsHolds)) {
    case FrameNumbering::Kind::PerSlot:
        return perSlotHolds ? 0 : perSlotGap - damaged;
    case FrameNumbering::Kind::AllSlots:
        return allSlotsHolds ? 0 : allSlotsGap - damaged;
    case FrameNumbering::Kind::None:
        return 0;
    case FrameNumbering::Kind::Judging:
        break;
    }
    // Until the judgement, a frame that either numbering explains is in sequence.
    if (perSlotHolds || allSlotsHolds)
        return 0;
    return std::min(perSlotGap, allSlotsGap) - damaged;
}
