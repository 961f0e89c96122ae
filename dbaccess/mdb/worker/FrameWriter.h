// Builds the frames of WireFormat.h and writes them to a file descriptor (the reader process's
// standard output). Frames are collected in a buffer and written in large blocks; a frame is
// always written whole. A write that fails (the program went away) ends the process quietly: there
// is nobody left to report to.
#pragma once

#include "dbaccess/mdb/WireFormat.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace dbaccess::mdb::worker {

class FrameWriter {
public:
    explicit FrameWriter(int fd) : fd_(fd) {}
    ~FrameWriter() { flush(); }
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Starts a frame; the cell and field writers below append to it; endFrame closes it.
    void beginFrame(wire::FrameKind kind);
    void endFrame();
    // Drops the frame begun and not ended (a row whose cell failed), so that what follows it — a
    // Failure frame — reaches the program whole instead of behind half a row.
    void abandonFrame();

    void putU8(std::uint8_t v) { buffer_.push_back(v); }
    void putU16(std::uint16_t v);
    void putU32(std::uint32_t v);
    void putU64(std::uint64_t v);
    void putDouble(double v);
    void putText(std::string_view bytes);

    // Cells of a Row frame.
    void nullCell() { putU8(static_cast<std::uint8_t>(wire::ValueTag::Null)); }
    void booleanCell(bool v);
    void integerCell(std::int64_t v);
    void doubleCell(double v);
    void decimalCell(std::string_view canonical);
    void textCell(std::string_view utf8);
    void binaryCell(std::string_view bytes);
    void dateTimeCell(int year, int month, int day, int hour, int minute, int second, int nanosecond, bool hasTime);

    void flush();

private:
    int fd_;
    std::vector<std::uint8_t> buffer_;
    std::size_t frameStart_ = 0;
    bool open_ = false;
};

}  // namespace dbaccess::mdb::worker
