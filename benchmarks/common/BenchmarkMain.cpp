#include <QGuiApplication>
#ifdef QUIVERN_BENCHMARK_WIDGETS
#include <QApplication>
#endif

#include <benchmark/benchmark.h>

// Every benchmark binary runs headless inside an application object (queues, notifications and pictures need it).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef QUIVERN_BENCHMARK_WIDGETS
    QApplication app(argc, argv);
#else
    QGuiApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
