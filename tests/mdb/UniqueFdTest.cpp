// The owner of a file descriptor closes it exactly once: at the end of its life, when given
// another, and never after handing it on (moved or released).
#include "dbaccess/mdb/UniqueFd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using dbaccess::mdb::UniqueFd;

namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        read = fds[0], write = fds[1];
    }
};

}  // namespace

TEST(UniqueFd, ClosesOnceWhateverPathItsDescriptorTakes) {
    Pipe p;
    {
        UniqueFd a(p.read);
        EXPECT_TRUE(a.valid());
        UniqueFd b(std::move(a));
        EXPECT_FALSE(a.valid());
        EXPECT_EQ(b.get(), p.read);
        UniqueFd c;
        c = std::move(b);
        EXPECT_TRUE(isOpen(p.read)) << "a move never closes";
        c.reset(p.write);
        EXPECT_FALSE(isOpen(p.read)) << "reset closes the one it held";
        EXPECT_TRUE(isOpen(p.write));
    }
    EXPECT_FALSE(isOpen(p.write)) << "the end of the owner closes what it holds";

    Pipe q;
    int kept;
    {
        UniqueFd d(q.read);
        kept = d.release();
        EXPECT_FALSE(d.valid());
    }
    EXPECT_TRUE(isOpen(kept)) << "a released descriptor is the caller's";
    ::close(kept);
    ::close(q.write);
}
