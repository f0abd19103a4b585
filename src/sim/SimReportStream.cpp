/*
 * Turns what a simulated device says into input reports. frame wraps a slot's payload into slot
 * frames that carry a counter; the per-slot counters and the all-slot counter persist across
 * calls. pack then cuts the framed bytes into data reports under the current packing. setPacking
 * reseeds the one generator that both Random packing and noise draw from, so the same seed
 * reproduces the same splits and noise.
 */
#include "SimReportStream.h"

#include "ConnHIDCOM.h"
#include "ConnectionInterface.h"

#include <algorithm>
#include <charconv>

namespace {

std::optional<long> number(std::string_view text)
{
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number, so "8x" and an empty argument such as "chunk:" are
    // rejected.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<SimPacking> SimPacking::parse(std::string_view text)
{
    const auto colon = text.find(':');
    // Without a colon, substr(0, npos) takes the whole text as the mode and arg stays empty.
    // "chunk:8" gives mode "chunk" and arg 8.
    const std::string_view mode = text.substr(0, colon);
    std::optional<long> arg;
    if (colon != std::string_view::npos) {
        arg = number(text.substr(colon + 1));
        if (!arg)
            return std::nullopt;
    }
    SimPacking p;
    // "stream" takes no argument, so "stream:5" matches no branch and fails.
    if (mode == "stream" && !arg) {
        p.mode = Mode::Stream;
        p.size = int(kReportPayloadSize);
    } else if (mode == "frames") {
        p.mode = Mode::WholeFrames;
        p.size = int(arg.value_or(2));
        if (p.size < 1 || p.size > 2)
            return std::nullopt;
    } else if (mode == "chunk" && arg) {
        p.mode = Mode::Chunk;
        p.size = int(*arg);
        if (p.size < 1 || p.size > int(kReportPayloadSize))
            return std::nullopt;
    } else if (mode == "random") {
        p.mode = Mode::Random;
        // The range is checked before the cast, so a negative or oversized seed is rejected rather
        // than wrapped.
        if (arg && (*arg < 0 || *arg > long(UINT32_MAX)))
            return std::nullopt;
        p.seed = std::uint32_t(arg.value_or(1));
    } else {
        return std::nullopt;
    }
    return p;
}

std::string SimPacking::name() const
{
    switch (mode) {
    case Mode::Stream: return "stream";
    case Mode::WholeFrames: return "frames:" + std::to_string(size);
    case Mode::Chunk: return "chunk:" + std::to_string(size);
    case Mode::Random: return "random:" + std::to_string(seed);
    }
    // Reached only for a mode value outside the enumerators.
    return {};
}

SimReportStream::SimReportStream(SimPacking packing)
{
    setPacking(packing);
}

void SimReportStream::setPacking(SimPacking packing)
{
    m_packing = packing;
    m_random.seed(packing.seed);
}

std::vector<std::uint8_t> SimReportStream::frame(std::uint16_t id, std::string_view payload,
                                                 int& corruptCrcs)
{
    std::vector<std::uint8_t> out;
    // operator[] starts an unseen slot's counter at 0. The uint8_t counters wrap after 255.
    auto& perSlot = m_counters[id];
    // The last piece may be shorter. An empty payload produces no frame and leaves the counters
    // unchanged.
    for (std::size_t at = 0; at < payload.size(); at += kSlotPayloadSize) {
        const auto n = std::min(kSlotPayloadSize, payload.size() - at);
        std::uint8_t counter = 0;
        if (m_numbering == SimNumbering::PerSlot)
            counter = perSlot++;
        else if (m_numbering == SimNumbering::AllSlots)
            counter = m_allSlots++;
        SlotFrame f = buildSlotFrame(
            counter, id, reinterpret_cast<const std::uint8_t*>(payload.data() + at), int(n));
        if (corruptCrcs > 0) {
            --corruptCrcs;
            // XOR with a nonzero constant always changes this byte. Only the first corruptCrcs
            // frames are hit, and because the count is taken by reference, whatever is left over
            // applies to the caller's next call.
            f[kSlotFrameSize - 2] ^= 0x5A;
        }
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

std::vector<Report> SimReportStream::pack(std::span<const std::uint8_t> bytes)
{
    std::vector<Report> reports;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t chunk = kReportPayloadSize;
        switch (m_packing.mode) {
        case SimPacking::Mode::Stream: break;
        case SimPacking::Mode::WholeFrames: chunk = kSlotFrameSize * std::size_t(m_packing.size); break;
        case SimPacking::Mode::Chunk: chunk = std::size_t(m_packing.size); break;
        case SimPacking::Mode::Random:
            chunk = std::uniform_int_distribution<std::size_t>(1, kReportPayloadSize)(m_random);
            break;
        }
        // The clamp keeps every mode within 1..kReportPayloadSize, so the loop always advances.
        // With Chunk size 7, 20 bytes become reports of 7, 7 and 6 bytes.
        chunk = std::clamp<std::size_t>(chunk, 1, kReportPayloadSize);
        chunk = std::min(chunk, bytes.size() - at);
        reports.push_back(makeReport(bytes.subspan(at, chunk)));
        at += chunk;
    }
    return reports;
}

int SimReportStream::minReportsFor(std::size_t bytes) const
{
    std::size_t per = kReportPayloadSize;
    if (m_packing.mode == SimPacking::Mode::WholeFrames)
        per = kSlotFrameSize * std::size_t(m_packing.size);
    else if (m_packing.mode == SimPacking::Mode::Chunk)
        per = std::size_t(m_packing.size);
    per = std::clamp<std::size_t>(per, 1, kReportPayloadSize);
    // This is ceiling division: per 7 and 20 bytes gives (20+6)/7 = 3, and 0 bytes give 0. Random
    // packing is measured at full report size, since none of its chunks can be larger.
    return int((bytes + per - 1) / per);
}

std::vector<std::uint8_t> SimReportStream::noise(int count)
{
    std::vector<std::uint8_t> out;
    std::uniform_int_distribution<int> byte(0, 255);
    while (int(out.size()) < count) {
        // A false frame start now and then makes the host's window work for its living.
        if (byte(m_random) < 32 && int(out.size()) + 2 <= count) {
            out.push_back(0x55);
            out.push_back(0xAA);
        } else {
            out.push_back(std::uint8_t(byte(m_random)));
        }
    }
    return out;
}

Report SimReportStream::makeReport(std::span<const std::uint8_t> payload)
{
    Report r{};
    const auto n = std::min(payload.size(), kReportPayloadSize);
    // Byte 1 set to 1 marks a data report and byte 2 holds the payload length; payloadOf checks
    // both. Byte 0 stays 0.
    r[1] = 1;
    r[2] = std::uint8_t(n);
    std::copy_n(payload.begin(), n, r.begin() + kReportPayloadOffset);
    return r;
}

std::optional<std::span<const std::uint8_t>> SimReportStream::payloadOf(const Report& report)
{
    // A length above the payload capacity is rejected, so the returned span never reaches past the
    // report.
    if (report[1] != 1 || report[2] > kReportPayloadSize)
        return std::nullopt;
    return std::span<const std::uint8_t>(report.data() + kReportPayloadOffset, report[2]);
}
