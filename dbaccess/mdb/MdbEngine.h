// The Access engine: sessions on Access files (.mdb, .accdb) that read through a reader process of
// our own built on libmdb (exportador-mdb-worker), never writing. The provider name chooses which
// formats open, as with Jet: the Jet 3.5 provider opens Jet 3 files only, the Jet 4.0 provider
// Jet 3 and Jet 4 files and the later .accdb formats. A database password is checked against the
// one the file carries before anything is read; an .accdb whose pages Office encryption protects
// is checked against its encryption header instead and, with the right password, read from a
// decrypted copy in memory (OfficeEncryption.h, DecryptedCopy.h).
#pragma once

#include "dbaccess/Engine.h"
#include "dbaccess/mdb/WorkerProcess.h"

#include <memory>

namespace dbaccess::mdb {

// Opens the file named in settings.database with settings.provider and settings.password.
std::unique_ptr<Session> openSession(const ConnectSettings& settings);

// The same with explicit reader settings (where the reader is, its watchdog limits).
std::unique_ptr<Session> openSession(const ConnectSettings& settings, const WorkerOptions& options);

}  // namespace dbaccess::mdb
