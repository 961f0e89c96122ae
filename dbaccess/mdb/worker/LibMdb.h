// libmdb's header, included the one way that compiles as C++: it includes glib inside its own
// extern "C" block, which glib's C++ parts do not survive unless glib was included first.
#pragma once

#include <glib.h>

#include <mdbtools.h>

namespace dbaccess::mdb::worker {

// What libmdb 1.0 has no name for: the "Large Number" column type of later Access versions (a
// signed 64-bit integer), "Date/Time Extended" (Access 2019 on: a date to the 100 ns, stored as
// 42 bytes of text), and the page types of the first byte of every page.
inline constexpr int kMdbBigInt = 0x13;
inline constexpr int kMdbExtendedDate = 0x14;
inline constexpr int kExtendedDateSize = 42;
inline constexpr unsigned char kDataPage = 0x01, kDefinitionPage = 0x02, kUsageBitmapPage = 0x05;

}  // namespace dbaccess::mdb::worker
