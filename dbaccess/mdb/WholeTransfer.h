// Moving a whole buffer through a pipe or a file with read(), write() or send(), which may move
// fewer bytes than asked and may be interrupted by a signal before moving any (EINTR). Both sides
// of the Access reader (the program and its worker process) and the decrypted copy need the same
// loop, so it lives here once, header-only, since the worker links nothing of the program.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>

namespace dbaccess::mdb {

// Calls `step(done, left)` — one read(), write() or send() of at most `left` bytes, `done` bytes
// after the start of the buffer — until `size` bytes have moved. An interrupted call is made
// again. False once a call fails or moves nothing (the other end closed); errno then says why.
template <class Step>
bool transferWhole(std::size_t size, Step step) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = step(done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace dbaccess::mdb
