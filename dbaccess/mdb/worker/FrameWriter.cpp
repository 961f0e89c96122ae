#include "dbaccess/mdb/worker/FrameWriter.h"

#include "dbaccess/mdb/WholeTransfer.h"

#include <cstring>
#include <unistd.h>

namespace dbaccess::mdb::worker {

namespace {
constexpr std::size_t kFlushThreshold = 256 * 1024;
}

void FrameWriter::beginFrame(wire::FrameKind kind) {
    frameStart_ = buffer_.size();
    open_ = true;
    putU8(static_cast<std::uint8_t>(kind));
    putU32(0);  // length, filled in by endFrame
}

void FrameWriter::abandonFrame() {
    // Frames are flushed only once ended, so an open frame is still wholly in the buffer.
    if (open_) buffer_.resize(frameStart_);
    open_ = false;
}

void FrameWriter::endFrame() {
    const std::uint32_t length = static_cast<std::uint32_t>(buffer_.size() - frameStart_ - wire::kFrameHeaderSize);
    for (int i = 0; i < 4; ++i) buffer_[frameStart_ + 1 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    open_ = false;
    if (buffer_.size() >= kFlushThreshold) flush();
}

void FrameWriter::putU16(std::uint16_t v) {
    putU8(static_cast<std::uint8_t>(v));
    putU8(static_cast<std::uint8_t>(v >> 8));
}

void FrameWriter::putU32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) putU8(static_cast<std::uint8_t>(v >> (8 * i)));
}

void FrameWriter::putU64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) putU8(static_cast<std::uint8_t>(v >> (8 * i)));
}

void FrameWriter::putDouble(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    putU64(bits);
}

void FrameWriter::putText(std::string_view bytes) {
    putU32(static_cast<std::uint32_t>(bytes.size()));
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void FrameWriter::booleanCell(bool v) {
    putU8(static_cast<std::uint8_t>(wire::ValueTag::Boolean));
    putU8(v ? 1 : 0);
}

void FrameWriter::integerCell(std::int64_t v) {
    putU8(static_cast<std::uint8_t>(wire::ValueTag::Integer));
    putU64(static_cast<std::uint64_t>(v));
}

void FrameWriter::doubleCell(double v) {
    putU8(static_cast<std::uint8_t>(wire::ValueTag::Double));
    putDouble(v);
}

void FrameWriter::decimalCell(std::string_view canonical) {
    putU8(static_cast<std::uint8_t>(wire::ValueTag::Decimal));
    putText(canonical);
}

void FrameWriter::textCell(std::string_view utf8) {
    putU8(static_cast<std::uint8_t>(wire::ValueTag::Text));
    putText(utf8);
}

void FrameWriter::binaryCell(std::string_view bytes) {
    putU8(static_cast<std::uint8_t>(wire::ValueTag::Binary));
    putText(bytes);
}

void FrameWriter::dateTimeCell(int year, int month, int day, int hour, int minute, int second, int nanosecond,
                               bool hasTime) {
    putU8(static_cast<std::uint8_t>(wire::ValueTag::DateTime));
    putU16(static_cast<std::uint16_t>(static_cast<std::int16_t>(year)));
    putU8(static_cast<std::uint8_t>(month));
    putU8(static_cast<std::uint8_t>(day));
    putU8(static_cast<std::uint8_t>(hour));
    putU8(static_cast<std::uint8_t>(minute));
    putU8(static_cast<std::uint8_t>(second));
    putU32(static_cast<std::uint32_t>(nanosecond));
    putU8(hasTime ? 1 : 0);
}

void FrameWriter::flush() {
    const bool written = transferWhole(buffer_.size(), [&](std::size_t done, std::size_t left) {
        return ::write(fd_, buffer_.data() + done, left);
    });
    if (!written) _exit(3);  // the program closed the pipe
    buffer_.clear();
    frameStart_ = 0;
}

}  // namespace dbaccess::mdb::worker
