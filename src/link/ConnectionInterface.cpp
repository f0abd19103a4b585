/*
 * Frames travel as 24-byte slot frames, and these routines build and check them. buildSlotFrame
 * lays out the header, payload and CRC. Slot::Write cuts outgoing bytes into such frames, and
 * Slot::PushByte slides a 24-byte window over incoming bytes until a whole frame lines up.
 * FrameSequence then turns the frame counters into lost-frame counts, and only the payload reaches
 * the slot's receivers. Connection and ResponseConnection pass received bytes down a chain of
 * receivers until a callback takes them.
 */
#include "ConnectionInterface.h"

#include <cstring>

namespace {
// One table for the whole program: every slot checks the CRC of every frame that goes by.
constexpr std::array<std::uint16_t, 256> crcTable = [] {
    // Entry b is the CRC of byte b alone, taken bit by bit with polynomial 0x1021, so that
    // crc16Xmodem can do one lookup per byte instead of eight shifts.
    std::array<std::uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        auto crc = static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<std::uint16_t>(crc << 1);
        table[byte] = crc;
    }
    return table;
}();
} // namespace

std::uint16_t crc16Xmodem(const std::uint8_t* data, std::size_t count)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < count; ++i)
        crc = static_cast<std::uint16_t>((crc << 8) ^ crcTable[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

namespace {
constexpr std::size_t kCrcOffset = kSlotFrameSize - 2;
constexpr std::size_t kPayloadOffset = 6;
} // namespace

SlotFrame buildSlotFrame(std::uint8_t counter, std::uint16_t id, const std::uint8_t* payload,
                         int count)
{
    // Out-of-range counts are cut rather than refused: 20 gives 16 and -3 gives 0. The
    // value-initialised frame leaves any payload bytes past n at zero.
    const int n = std::clamp(count, 0, static_cast<int>(kSlotPayloadSize));
    SlotFrame frame{};
    frame[0] = 0x55;
    frame[1] = 0xAA;
    frame[2] = counter;
    frame[3] = static_cast<std::uint8_t>(n);
    frame[4] = static_cast<std::uint8_t>(id & 0xFF);
    frame[5] = static_cast<std::uint8_t>(id >> 8);
    if (n > 0)
        std::memcpy(frame.data() + kPayloadOffset, payload, static_cast<std::size_t>(n));
    // The CRC covers bytes 0 to 21 (header and all 16 payload bytes, padding included) and is
    // stored low byte first at 22 and 23.
    const std::uint16_t crc = crc16Xmodem(frame.data(), kCrcOffset);
    frame[kCrcOffset] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[kCrcOffset + 1] = static_cast<std::uint8_t>(crc >> 8);
    return frame;
}

namespace {
bool hasFrameLayout(const SlotFrame& frame)
{
    // A cheap test made before the CRC; it also guarantees a length of at most 16, which the
    // payload copy in PushByte relies on.
    return frame[0] == 0x55 && frame[1] == 0xAA && frame[3] <= kSlotPayloadSize;
}

bool crcHolds(const SlotFrame& frame)
{
    const std::uint16_t crc = crc16Xmodem(frame.data(), kCrcOffset);
    return frame[kCrcOffset] == (crc & 0xFF) && frame[kCrcOffset + 1] == (crc >> 8);
}

std::uint16_t frameSlot(const SlotFrame& frame)
{
    // The slot id is stored little-endian, the same order buildSlotFrame writes.
    return static_cast<std::uint16_t>(frame[4] | (frame[5] << 8));
}
} // namespace

bool isSlotFrame(const SlotFrame& frame, std::uint16_t id)
{
    // The CRC is computed last, only for frames whose layout and slot already fit.
    return hasFrameLayout(frame) && frameSlot(frame) == id && crcHolds(frame);
}

void OnChangeStateList::notify(const char* state) const
{
    for (ChangeStateEvent* listener : *this)
        listener->OnChangeState(state);
}

// ---- Connection

Connection::~Connection() = default;

void Connection::OnReceive(const std::uint8_t* bytes, int count)
{
    for (Connection* receiver : receivers)
        receiver->OnReceive(bytes, count);
}

void Connection::OnLost(int frames)
{
    for (Connection* receiver : receivers)
        receiver->OnLost(frames);
}

std::unique_ptr<Slot> Connection::CreateSlot(std::uint16_t id)
{
    return std::make_unique<Slot>(id, this);
}

// ---- Slot

Slot::Slot(std::uint16_t id, Connection* parent)
    : id(id), parent(parent), sequence(parent ? parent->frameNumbering() : ownNumbering)
{
    // The sequence binds to the parent's FrameNumbering, so all slots on one connection share one
    // judgement. Without a parent it binds to ownNumbering, which works only because ownNumbering
    // is declared before sequence and so is built first.
    if (parent)
        parent->receivers.append(this);
}

Slot::~Slot()
{
    // The parent must still exist here; otherwise its receiver list would keep a dangling pointer.
    if (parent)
        parent->receivers.remove(this);
}

bool Slot::IsOpen()
{
    return parent && parent->IsOpen();
}

void Slot::Write(const std::uint8_t* bytes, int count)
{
    if (!parent || !bytes || count <= 0)
        return;
    // For example, 40 bytes give frames of 16, 16 and 8 payload bytes, each with the next counter
    // value.
    for (int offset = 0; offset < count; offset += static_cast<int>(kSlotPayloadSize)) {
        const int n = std::min(static_cast<int>(kSlotPayloadSize), count - offset);
        const SlotFrame frame = buildSlotFrame(counter, id, bytes + offset, n);
        ++counter; // wraps at 256
        // Header, payload and CRC travel as three writes: the device expects one report each.
        parent->Write(frame.data(), static_cast<int>(kPayloadOffset));
        // The full 16-byte payload is sent even for a short frame; the length byte tells the
        // receiver how many bytes count.
        parent->Write(frame.data() + kPayloadOffset, static_cast<int>(kSlotPayloadSize));
        parent->Write(frame.data() + kCrcOffset, 2);
    }
}

void Slot::WriteText(std::string_view text)
{
    Write(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()));
}

bool Slot::Open()
{
    return true;
}

void Slot::Close() {}

std::string Slot::GetName()
{
    return "Slot[" + std::to_string(id) + "]";
}

void Slot::OnReceive(const std::uint8_t* bytes, int count)
{
    if (!bytes)
        return;
    for (int i = 0; i < count; ++i)
        PushByte(bytes[i]);
}

void Slot::PushByte(std::uint8_t byte)
{
    // Each byte shifts the window by one and the checks run again, so a frame is found at any byte
    // offset, with no framing from the transport.
    std::memmove(window.data(), window.data() + 1, kSlotFrameSize - 1);
    window[kSlotFrameSize - 1] = byte;
    if (!hasFrameLayout(window))
        return;
    // A frame whose CRC fails is counted as damaged only when it carries this slot's id; a damaged
    // frame of another slot is dropped without a count.
    const bool own = frameSlot(window) == id;
    if (!crcHolds(window)) {
        // Our header on a frame that did not arrive whole: what it carried is lost.
        if (own) {
            sequence.damagedFrame();
            OnLost(1);
        }
        return;
    }
    if (!own) {
        sequence.otherSlotFrame();
        return;
    }
    // The loss is reported before the payload is delivered, so receivers learn of the gap before
    // the bytes that follow it.
    if (const int lost = sequence.ownFrame(window[2]); lost > 0)
        OnLost(lost);
    // A copy, so that a receiver may feed this slot again without disturbing what it got.
    std::array<std::uint8_t, kSlotPayloadSize> block{};
    const int n = window[3];
    std::memcpy(block.data(), window.data() + kPayloadOffset, static_cast<std::size_t>(n));
    for (Connection* receiver : receivers)
        receiver->OnReceive(block.data(), n);
}

// ---- ResponseConnection

ResponseConnection::ResponseConnection(void* context, ResponseCallback callback)
    : context(context)
    , callback(callback)
{
}

bool ResponseConnection::IsOpen()
{
    // A callback end never counts as open and cannot be opened or written to.
    return false;
}

void ResponseConnection::Write(const std::uint8_t*, int) {}

void ResponseConnection::WriteText(std::string_view) {}

bool ResponseConnection::Open()
{
    return false;
}

void ResponseConnection::Close() {}

std::string ResponseConnection::GetName()
{
    return {};
}

void ResponseConnection::OnReceive(const std::uint8_t* bytes, int count)
{
    // Without a callback the bytes are dropped.
    if (callback)
        callback(context, bytes, count);
}

void ResponseConnection::OnLost(int frames)
{
    if (lostCallback)
        lostCallback(context, frames);
}

// ---- ChangeStateEvent

ChangeStateEvent::~ChangeStateEvent() = default;
