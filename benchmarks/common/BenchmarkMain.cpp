#include <QApplication>

#include <benchmark/benchmark.h>

// Every benchmark binary runs headless inside an application object (queues, notifications and pictures need it;
// the browser's benchmarks type into and paint widgets).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
