// One libFuzzer binary per reader: QUIVERN_FUZZ_TARGET names the entry it drives.
#include "FuzzEntries.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

const fuzzentries::Target& target() {
    static const fuzzentries::Target* chosen = fuzzentries::find(QUIVERN_FUZZ_TARGET);
    if (!chosen) {
        std::fprintf(stderr, "no fuzz target named %s\n", QUIVERN_FUZZ_TARGET);
        std::abort();
    }
    return *chosen;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The readers log what they refuse; at fuzzing speed that is only noise.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
            std::abort();
        }
    });
    (void)target();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    target().run(data, size);
    return 0;
}
