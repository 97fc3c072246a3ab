// The ledger in an SQLite file (--banco), so a stand-in shared by a test lab
// keeps its authorizations across restarts. WAL, one IMMEDIATE transaction
// per call, synchronous=FULL: a call answered is on disk, whatever happens
// to the process or the machine after. Several processes may share a file.
#pragma once

#include <filesystem>
#include <memory>

#include "standin/ledger.h"

namespace standin {

// Creates the file and its tables when new. Throws std::runtime_error (a
// message for people) when it cannot be opened or is no ledger of this
// program.
std::unique_ptr<Ledger> OpenSqliteLedger(const std::filesystem::path& file);

} // namespace standin
