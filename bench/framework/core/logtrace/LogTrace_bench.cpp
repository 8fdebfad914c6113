// Lines per second from the log call until the lines are in the file (the
// system's page cache; neither side forces them to the disk). Each iteration
// logs a burst of lines and waits, watching the file grow, until all of them
// are written. A burst is one batch of our writer, which writes a whole batch
// at once and a partial one after about a second; spdlog is flushed after
// the same burst. Both writers run at normal priority: ours would otherwise
// wait for idle cores, which a loaded machine may not have. The CPU time is
// the logging thread's, its waiting included; "call_ns" is its CPU time per
// log call alone.
#include "framework/core/LogTrace.h"
#include "framework/core/Storage.h"
#include "framework/core/StorageFile.h"
#include "framework/core/StorageFileWriter.h"
#include "platform/TestFolder.h"
#include "platform/Thread.h"

#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <ctime>
#include <sys/stat.h>
#include <thread>

namespace {

// Fewer lines than the writer's flow control lets wait for one file.
constexpr int kBurst = static_cast<int>(Zeq::Ng::Storage::CStorageFile::kBatchLines);
static_assert(kBurst < Zeq::Ng::Storage::CStorageFile::kFlowControlLimit);
// "YYYY-mm-dd HH:MM:SS " + "benchmark line 00000 of the log" + "\n"
constexpr off_t kLineBytes = 20 + 31 + 1;

int64_t ThreadCpuNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t {now.tv_sec} * 1000000000 + now.tv_nsec;
}

off_t FileSize(const std::string& sPath)
{
    struct stat info
    {
    };
    return stat(sPath.c_str(), &info) == 0 ? info.st_size : 0;
}

void BM_ZdLogToFile(benchmark::State& state)
{
    using namespace Zeq::Ng;
    Zeq::Platform::CThread::SetIdleClassAllowed(false);
    Zeq::Platform::CTestFolder folder;
    folder.UseForXdgFolders();
    Storage::CStorage& storage = Storage::CStorage::GetInstance();
    storage.ApplySettings(Storage::IStorageInterface::eLog, {true, folder.Path(), 0x7FFFFFFF}, {});
    storage.ApplySettings(Storage::IStorageInterface::eTrace, {false, folder.Path(), 0x7FFFFFFF}, {});
    TApplicationInfo application;
    application.sName = "Bench";
    LogTrace::CLogTrace& logTrace = LogTrace::CLogTrace::GetInstance();
    logTrace.Init(application);
    Storage::CStorageFileWriter& writer = Storage::CStorageFileWriter::GetInstance();
    writer.Start();

    const std::string sPath = folder / "Bench[0].log";
    int64_t iLines = 0;
    int64_t iCallNs = 0;
    for (auto _ : state) {
        const int64_t iStart = ThreadCpuNanoseconds();
        for (int i = 0; i < kBurst; ++i) {
            logTrace.Log("benchmark line %05d of the log", i);
        }
        iCallNs += ThreadCpuNanoseconds() - iStart;
        iLines += kBurst;
        while (FileSize(sPath) < iLines * kLineBytes) {
            std::this_thread::yield();
        }
    }
    writer.Stop();
    state.SetItemsProcessed(iLines);
    state.counters["call_ns"] = static_cast<double>(iCallNs) / static_cast<double>(iLines);
    state.counters["dropped"] = static_cast<double>(writer.GetDroppedLines());
    if (FileSize(sPath) != iLines * kLineBytes) {
        state.SkipWithError("lines were lost");
    }
}
BENCHMARK(BM_ZdLogToFile)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SpdlogAsyncToFile(benchmark::State& state)
{
    Zeq::Platform::CTestFolder folder;
    const std::string sPath = folder / "spdlog.log";
    spdlog::init_thread_pool(8192, 1);
    auto logger = spdlog::create_async<spdlog::sinks::basic_file_sink_mt>("bench", sPath);
    logger->set_pattern("%Y-%m-%d %H:%M:%S %v");

    int64_t iLines = 0;
    int64_t iCallNs = 0;
    for (auto _ : state) {
        const int64_t iStart = ThreadCpuNanoseconds();
        for (int i = 0; i < kBurst; ++i) {
            logger->info("benchmark line {:05d} of the log", i);
        }
        iCallNs += ThreadCpuNanoseconds() - iStart;
        iLines += kBurst;
        logger->flush();
        while (FileSize(sPath) < iLines * kLineBytes) {
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(iLines);
    state.counters["call_ns"] = static_cast<double>(iCallNs) / static_cast<double>(iLines);
    spdlog::drop_all();
    spdlog::shutdown();
}
BENCHMARK(BM_SpdlogAsyncToFile)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
