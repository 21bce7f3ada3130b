#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <ctime>
#include <functional>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

// What the benchmarks compare an operation with: the floor, the least that the same work costs with SQLite, the
// cipher or plain containers alone, measured in the same run.

// The CPU time of the calling thread, in milliseconds: on a shared machine it varies far less than wall time.
inline double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The floor an operation is compared with: the shortest of a few runs of `work`, in wall time and in the CPU time
// of the calling thread (milliseconds).
struct Floor {
    double wall = 1e300;
    double cpu = 1e300;
};
inline Floor floorOf(const std::function<void()>& work, int runs = 5) {
    Floor best;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        const double cpu = threadCpuMilliseconds();
        work();
        best.cpu = std::min(best.cpu, threadCpuMilliseconds() - cpu);
        best.wall = std::min(best.wall, double(clock.nsecsElapsed()) / 1e6);
    }
    return best;
}

// The shortest of a few runs of `work` in wall time, in milliseconds.
inline double floorMilliseconds(const std::function<void()>& work, int runs = 5) {
    return floorOf(work, runs).wall;
}

// Reports the floor beside the operation's time per iteration: in wall time ("floor_ms", "x_floor") and in the
// CPU time of the benchmark's thread ("floor_cpu_ms", "x_floor_cpu"), which a loaded machine disturbs far less.
inline void reportFloor(benchmark::State& state, const Floor& floor, double wallMs, double cpuMs) {
    const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["floor_ms"] = floor.wall;
    state.counters["x_floor"] = wallMs / iterations / floor.wall;
    state.counters["floor_cpu_ms"] = floor.cpu;
    state.counters["x_floor_cpu"] = cpuMs / iterations / floor.cpu;
}

// Wall and thread CPU time of the timed parts, in milliseconds.
struct Timed {
    double wall = 0;
    double cpu = 0;
    QElapsedTimer clock;
    double cpuStart = 0;
    void start() {
        clock.start();
        cpuStart = threadCpuMilliseconds();
    }
    void stop() {
        cpu += threadCpuMilliseconds() - cpuStart;
        wall += double(clock.nsecsElapsed()) / 1e6;
    }
};

// A plain connection to a store file, for the floors: what SQLite alone costs.
class RawStore {
public:
    explicit RawStore(const QString& path) {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~RawStore() { sqlite3_close(db_); }
    RawStore(const RawStore&) = delete;
    RawStore& operator=(const RawStore&) = delete;

    // Runs `sql` with text parameters and hands each row to `row`.
    bool query(const char* sql, const QStringList& texts, const std::function<void(sqlite3_stmt*)>& row) const {
        sqlite3_stmt* stmt = nullptr;
        if (!db_ || sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK)
            return false;
        for (int i = 0; i < texts.size(); ++i)
            sqlite3_bind_text(stmt, i + 1, texts[i].toUtf8().constData(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            row(stmt);
        return sqlite3_finalize(stmt) == SQLITE_OK;
    }

    static QByteArray bytes(sqlite3_stmt* stmt, int column) {
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, column)),
                          sqlite3_column_bytes(stmt, column));
    }
    static QString text(sqlite3_stmt* stmt, int column) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                                 sqlite3_column_bytes(stmt, column));
    }

private:
    sqlite3* db_ = nullptr;
};
