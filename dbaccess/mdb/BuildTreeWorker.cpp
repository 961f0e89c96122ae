// Linked into tests and benchmarks only, never into the program: they live in folders of the build
// tree where the program's own search (beside itself, then ../libexec/exportador/) finds no reader,
// so they name the one the build made, once, before main() runs. The program itself carries no
// build tree's path: installed, it runs the reader installed with it or none.
#include "dbaccess/mdb/WorkerProcess.h"

namespace {

const bool kBuildTreeWorkerChosen = [] {
    dbaccess::mdb::useWorker(EXPORTADOR_BUILD_TREE_WORKER);
    return true;
}();

}  // namespace
