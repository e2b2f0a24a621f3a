// The board's heavy moments: the cascade after a move that matches nearly everything, and
// the deal at each difficulty. Both run on the built-in board (no map file needed), so the
// figures do not depend on the level art.
#include <benchmark/benchmark.h>

#include "particles.h"
#include "puzgrid.h"

#include <allegro.h>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int N = PUZGRID_SIZE;

// Every row is five runs of three of one colour, each row shifted by one colour, so no
// column repeats: 70-odd horizontal lines, and the whole board (bar the exit and the
// princess) empties and refills. The worst cascade step a board can be asked for.
std::array<std::uint8_t, PUZGRID_CELLS> bench_busy_board(int n)
{
    std::array<std::uint8_t, PUZGRID_CELLS> gems{};
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
            gems[r * N + c] = static_cast<std::uint8_t>((c / 3 + r) % n);
    for (int i = 0; i < PUZGRID_CELLS; ++i)
        if (puzgrid_walls[i] == PUZGRID_PRINCESS_START)
            gems[i] = PUZGRID_PRINCESS;
    return gems;
}

void bench_prepare(int colours)
{
    // The map loader asks Allegro whether the file exists: the library without a display.
    static const bool started = install_allegro(SYSTEM_NONE, &errno, nullptr) == 0;
    benchmark::DoNotOptimize(started);
    std::srand(1);
    puzgrid_load_map("./lvl/no-such-map.pcx");   // the built-in board: open cells, exit and start
    puzgrid_set_difficulty_level(colours);
    puzgrid_animation_clock = 0;
    puzgrid_remove.fill(0);
    PUZGRID_GEM_HPOS = 122;
    PUZGRID_GEM_VPOS = 64;
}

// One check, its removal and collapse steps until a step returns 0, with the 15 animation
// ticks the gameplay screen runs between steps.
void BM_CheckRemoveCollapseToRest(benchmark::State& state)
{
    bench_prepare(static_cast<int>(state.range(0)));
    const auto busy = bench_busy_board(puzgrid_difficulty);
    long steps = 0, emptied = 0;
    for (auto _ : state) {
        state.PauseTiming();
        puzgrid_gems = busy;
        PARTICLE_init();   // the real game ages particles away between cascades
        state.ResumeTiming();

        const int matches = puzgrid_check_for_matches();
        emptied += puzgrid_remove_matched_gems();
        int pending = matches != 0 ? -1 : 0;
        while (pending != 0) {
            while (puzgrid_animation_clock != 0)
                puzgrid_animate();
            pending = puzgrid_collapse_gems();
            ++steps;
        }
        puzgrid_animate();   // the rest tick that clears the last slide codes
        benchmark::DoNotOptimize(puzgrid_gems.data());
    }
    state.counters["cells_emptied"] = benchmark::Counter(static_cast<double>(emptied) /
                                                         static_cast<double>(state.iterations()));
    state.counters["collapse_steps"] = benchmark::Counter(static_cast<double>(steps) /
                                                          static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CheckRemoveCollapseToRest)->DenseRange(4, 6)->Unit(benchmark::kMicrosecond);

void BM_Deal(benchmark::State& state)
{
    bench_prepare(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        puzgrid_randomize_puzzle();
        benchmark::DoNotOptimize(puzgrid_gems.data());
    }
}
BENCHMARK(BM_Deal)->DenseRange(4, 6)->Unit(benchmark::kMicrosecond);

} // namespace
