// The hour-meter table window's grid on the event table of 10 million rows:
// opened (the window's creation reads no row), shown, taken to the last row
// and back to the first with Ctrl+End and Ctrl+Home, and jumped to the middle
// with its scroll bar; the resident memory before and after shows that
// neither the model nor the view holds anything per row of the table.
//
//   QT_QPA_PLATFORM=offscreen build/bench/table_bench
//
// The same figures on 10 thousand rows show what does not grow with the table.
//
// The table is the one results_bench generates (shared under QM_BENCH_DATA_DIR).

#include "core/store/event_model.h"
#include "event_table_data.h"
#include "gui/event_grid.h"

#include <QApplication>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <benchmark/benchmark.h>
#include <fstream>
#include <string>

namespace {

using namespace qm;

// VmRSS or VmHWM of this process, in kB.
long statusKb(const char *key)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(f, line))
        if (line.compare(0, k.size(), k) == 0)
            return std::stol(line.substr(k.size()));
    return -1;
}

// Before any table was opened (the program with its QApplication).
long rssAtStart = 0;

// The grid as the window has it, painted.
struct Window {
    EventTableModel model;
    gui::EventGrid grid{model, &model};

    bool open(const QString &path)
    {
        grid.resize(863, 300);
        grid.show();
        if (!model.open(path) || !model.refresh())
            return false;
        paint();
        return true;
    }
    void paint()
    {
        grid.view()->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    void key(Qt::Key k)
    {
        QTest::keyClick(grid.view(), k, Qt::ControlModifier);
        paint();
    }
};

// Open and show: what the operator waits for after "Bd Tabela (abrir)".
void BM_OpenAndShow(benchmark::State &state)
{
    const QString path = bench::table(state.range(0));
    if (path.isEmpty()) {
        state.SkipWithError("no event table");
        return;
    }
    for (auto _ : state) {
        Window w;
        if (!w.open(path) || w.model.rowCount() == 0) {
            state.SkipWithError("open failed");
            break;
        }
    }
}
BENCHMARK(BM_OpenAndShow)->Arg(10000000)->Unit(benchmark::kMillisecond);

// Open, show, Ctrl+End to the newest row, Ctrl+Home back to the first.
void BM_ScrollToEndAndBack(benchmark::State &state)
{
    const QString path = bench::table(state.range(0));
    if (path.isEmpty()) {
        state.SkipWithError("no event table");
        return;
    }
    int windows = 0;
    for (auto _ : state) {
        Window w;
        if (!w.open(path)) {
            state.SkipWithError("open failed");
            break;
        }
        w.grid.view()->setFocus();
        w.key(Qt::Key_End);
        const int last = w.model.rowCount() - 1;
        if (w.model.data(w.model.index(last, 0)).toLongLong() != w.model.maxId()) {
            state.SkipWithError("last row is not the newest");
            break;
        }
        w.key(Qt::Key_Home);
        if (w.model.data(w.model.index(0, 0)).toLongLong() != w.model.minId()) {
            state.SkipWithError("first row is not the oldest");
            break;
        }
        windows = w.model.windowsRead();
    }
    state.counters["windows_read"] = windows;
    state.counters["VmRSS_at_start_kB"] = double(rssAtStart);
    state.counters["VmRSS_after_kB"] = double(statusKb("VmRSS"));
    state.counters["VmHWM_kB"] = double(statusKb("VmHWM"));
}
BENCHMARK(BM_ScrollToEndAndBack)->Arg(10000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// The scroll bar dragged to a place in the middle: one window read and painted.
void BM_JumpToTheMiddle(benchmark::State &state)
{
    const QString path = bench::table(state.range(0));
    Window w;
    if (path.isEmpty() || !w.open(path)) {
        state.SkipWithError("no event table");
        return;
    }
    QScrollBar *bar = w.grid.scrollBar();
    int step = 0;
    for (auto _ : state) {
        // A different place each time, so nothing comes from SQLite's cache.
        bar->setValue(bar->maximum() / 4 + (step++ % 64) * (bar->maximum() / 128));
        w.paint();
    }
    state.counters["VmHWM_kB"] = double(statusKb("VmHWM"));
}
BENCHMARK(BM_JumpToTheMiddle)->Arg(10000000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    rssAtStart = statusKb("VmRSS");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
