// libFuzzer harness for the snapshot file reader (the property:
// snapshot_file_input.h). The file lives in a private data folder made for
// the run.

#include "private_home.h"
#include "snapshot_file_input.h"

#include <QDir>
#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The readers' debug lines would cost more than the reading.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    char folder[] = "/tmp/snapshot_file_fuzzer.XXXXXX";
    if (!mkdtemp(folder) || !UsePrivateHome(QString::fromLocal8Bit(folder)) || !QDir().mkpath(GetFolderPath(1))) {
        std::fprintf(stderr, "snapshot_file_fuzzer: no private data folder\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (SnapshotFileInput(data, size) != 0)
        std::abort();
    return 0;
}
