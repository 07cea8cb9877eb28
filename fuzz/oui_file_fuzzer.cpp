// libFuzzer harness for the vendor list reader (the property:
// oui_file_input.h). The file lives in a folder made for the run.

#include "oui_file_input.h"

#include <QDir>
#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The readers' debug lines would cost more than the reading.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    char folder[] = "/tmp/oui_file_fuzzer.XXXXXX";
    if (!mkdtemp(folder)) {
        std::fprintf(stderr, "oui_file_fuzzer: no folder for the file\n");
        std::abort();
    }
    SetOuiFilePath(QString::fromLocal8Bit(folder) + QStringLiteral("/oui.txt"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (OuiFileInput(data, size) != 0)
        std::abort();
    return 0;
}
