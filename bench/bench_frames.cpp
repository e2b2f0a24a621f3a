// Frame benchmark: the real modules on the real display (Mesa's software renderer under Xvfb
// in CI). One command makes its measurements, each in a fresh process of its own:
//   scenes - every screen in its busiest state, drawn and flipped back to back without the
//            heartbeat, at the logical widths 800 (4:3) and 1066.67 (16:9): milliseconds per
//            frame (median and 99th percentile), the frames per second they allow, the CPU
//            time per frame, and the fragments shaded per frame with the overdraw (fragments
//            over the window's pixels), for the whole frame and for each layer;
//   rounds - the menu, then about a minute of scripted play three ways: with the real
//            heartbeat; uncapped; and with the heartbeat beside one busy process per core. Each
//            prints the frames drawn in each second, the resident memory and the game's own
//            memory (heap and anonymous pages) with what holds it;
//   launch - from starting the program to its first flipped frame, the way the game starts.
// Usage (from any folder; it runs in the game's run folder):
//   bench_frames [--frames N] [--round SECONDS] [--uncapped SECONDS] [--busy SECONDS]
//                [--launches N] [--shots DIR] [--scene NAME] [--layers]
// A count of 0 leaves that measurement out; --scene runs one scene only (for a profiler).
// --layers also says where the time goes: each scene is drawn again with the renderer made to
// finish before and after every layer (backdrop, board, particles, ...), and the scripted round
// runs that way throughout, so its frame counts are then lower than the game's own.
// --shots DIR writes the first frame of every scene as DIR/<scene>-<width>.ppm, so the
// pictures of two builds can be compared pixel by pixel. The exit status is 1 when a
// measurement could not be made: no display, a scene that drew nothing, a round that never
// started. The figures themselves are reported, never judged: the machine may be shared.
// The link wraps poll_mouse and every layer's drawing function:
// WRAP: poll_mouse BKGRND_draw puzgrid_draw puzgrid_draw_reticle PARTICLE_draw ANCMT_draw GMCLK_draw
// WRAP: MEFX_draw RNDSTRT_paint RNDEND_paint SCRNWIPE_draw
#include "announcements.h"
#include "backgrounds.h"
#include "common.h"
#include "common_audio.h"
#include "common_gfx.h"
#include "gameclock.h"
#include "gameplay.h"
#include "main.h"
#include "mainmenu.h"
#include "mouse_effects.h"
#include "particles.h"
#include "puzgrid.h"
#include "round_end_anim.h"
#include "round_start_anim.h"
#include "screenwipe.h"
#include "splash.h"
#include "time_economy.h"

#include <GL/gl.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The scripted round drives the mouse the way the tests do: the real poll, then the script.
extern "C" decltype(poll_mouse) __real_poll_mouse, __wrap_poll_mouse;

namespace {

constexpr unsigned BENCH_SEED = 1;
constexpr int DEFAULT_FRAMES = 300;
constexpr int DEFAULT_ROUND_SECONDS = 60;
constexpr int DEFAULT_LAUNCHES = 5;
constexpr int MENU_CEILING_SECONDS = 120;   // the scripted menu's way to a round, on a crowded machine
constexpr int WARM_UP_FRAMES = 10;   // shader variants are compiled on first use (fewer for a brief run)
constexpr int FRAME_W = 800, FRAME_H = 600;
constexpr int COUNTED_FRAMES = 10;   // frames whose fragments are counted, after the timed ones
constexpr float WIDE_ASPECT = 1920.0f / 1080.0f;

// Targets on the project's machine kind, printed beside the figures.
constexpr double TARGET_P99_MS = 5.5;
constexpr int TARGET_AVERAGE_FPS = 59, TARGET_WORST_SECOND = 55;
constexpr double TARGET_RSS_MB = 100.0;
constexpr double TARGET_OWN_MB = 48.0;
constexpr int TARGET_UNCAPPED_MEDIAN = 150, TARGET_BUSY_AVERAGE = 55;
constexpr double TARGET_FIRST_FRAME_MS = 500.0;

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Under callgrind each scene's measured frames become a dump of their own (named after the
// scene), so instruction counts compare builds where a shared machine makes times useless.
void count_from_here()
{
#ifdef CALLGRIND_ZERO_STATS
    CALLGRIND_ZERO_STATS;
#endif
}

void count_until_here(const std::string& name)
{
#ifdef CALLGRIND_DUMP_STATS_AT
    CALLGRIND_DUMP_STATS_AT(name.c_str());
#else
    (void)name;
#endif
}

// CPU time of the whole process (the renderer's threads too), or of the calling thread alone.
double cpu_ms(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

long long monotonic_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// ---- where a frame's time goes ----------------------------------------------------------------

enum Layer {
    LAYER_BACKDROP,
    LAYER_BOARD,
    LAYER_RETICLE,
    LAYER_PARTICLES,
    LAYER_ANNOUNCEMENTS,
    LAYER_CLOCK,
    LAYER_CURSOR,
    LAYER_COUNTDOWN,
    LAYER_BANNER,
    LAYER_WIPE,
    LAYER_COUNT
};
constexpr const char* LAYER_NAMES[LAYER_COUNT] = {"backdrop", "board",  "reticle", "particles", "announcements",
                                                  "clock",    "cursor", "countdown", "banner",  "wipe"};

bool layer_timing = false;
double layer_ms[LAYER_COUNT] = {};
double layer_cpu_ms[LAYER_COUNT] = {};   // of all threads: robust where the machine is shared

void clear_layers()
{
    for (int i = 0; i < LAYER_COUNT; ++i)
        layer_ms[i] = layer_cpu_ms[i] = 0.0;
}

// ---- fragments ---------------------------------------------------------------------------
//
// What the software renderer's cost follows: the fragments it shades. An occlusion query
// (GL_SAMPLES_PASSED, OpenGL 1.5) counts every fragment that reaches the framebuffer, blended
// or not; scissored-away or clipped ones are not counted, since they cost nothing.

using QueryGen = void (*)(GLsizei, GLuint*);
using QueryBegin = void (*)(GLenum, GLuint);
using QueryEnd = void (*)(GLenum);
using QueryResult = void (*)(GLuint, GLenum, GLuint*);
constexpr GLenum SAMPLES_PASSED = 0x8914, QUERY_RESULT = 0x8866;

struct FragmentCounter {
    QueryBegin begin = nullptr;
    QueryEnd end = nullptr;
    QueryResult result = nullptr;
    GLuint query = 0;
    bool active = false;   // one query at a time: GL allows no nesting of the same target
};
FragmentCounter frag_counter;

// Looks the entry points up once the display is open; false where the renderer lacks them.
bool fragments_countable()
{
    if (frag_counter.query != 0)
        return true;
    auto look_up = [](const char* core, const char* arb) {
        void* f = allegro_gl_get_proc_address(core);
        return f != nullptr ? f : allegro_gl_get_proc_address(arb);
    };
    auto gen = reinterpret_cast<QueryGen>(look_up("glGenQueries", "glGenQueriesARB"));
    frag_counter.begin = reinterpret_cast<QueryBegin>(look_up("glBeginQuery", "glBeginQueryARB"));
    frag_counter.end = reinterpret_cast<QueryEnd>(look_up("glEndQuery", "glEndQueryARB"));
    frag_counter.result = reinterpret_cast<QueryResult>(look_up("glGetQueryObjectuiv", "glGetQueryObjectuivARB"));
    if (gen == nullptr || frag_counter.begin == nullptr || frag_counter.end == nullptr || frag_counter.result == nullptr)
        return false;
    gen(1, &frag_counter.query);
    return frag_counter.query != 0;
}

// The fragments draw() makes, or -1 when they cannot be counted (or a count is running).
template <typename Fn>
double count_fragments(Fn draw)
{
    if (frag_counter.active || !fragments_countable()) {
        draw();
        return -1.0;
    }
    frag_counter.active = true;
    frag_counter.begin(SAMPLES_PASSED, frag_counter.query);
    draw();
    frag_counter.end(SAMPLES_PASSED);
    frag_counter.active = false;
    GLuint n = 0;
    frag_counter.result(frag_counter.query, QUERY_RESULT, &n);
    return static_cast<double>(n);
}

bool layer_counting = false;
double layer_frags[LAYER_COUNT] = {};

// glFinish on both sides, so that the renderer's threads have drawn this layer and only it.
template <typename Fn>
void timed_layer(Layer layer, Fn draw)
{
    if (layer_counting) {
        const double n = count_fragments(draw);
        if (n > 0)
            layer_frags[layer] += n;
        return;
    }
    if (!layer_timing) {
        draw();
        return;
    }
    glFinish();
    const Clock::time_point t0 = Clock::now();
    const double cpu0 = cpu_ms();
    draw();
    glFinish();
    layer_ms[layer] += ms_between(t0, Clock::now());
    layer_cpu_ms[layer] += cpu_ms() - cpu0;
}

// Milliseconds per frame of every layer that took any, biggest first.
void print_layers(const char* indent, int frames)
{
    int order[LAYER_COUNT];
    for (int i = 0; i < LAYER_COUNT; ++i)
        order[i] = i;
    std::sort(order, order + LAYER_COUNT, [](int a, int b) { return layer_ms[a] > layer_ms[b]; });
    std::printf("%slayers, ms per frame (cpu ms):", indent);
    for (int i : order)
        if (layer_ms[i] / frames >= 0.005)
            std::printf("  %s %.2f (%.2f)", LAYER_NAMES[i], layer_ms[i] / frames, layer_cpu_ms[i] / frames);
    std::printf("\n");
}

constexpr double WINDOW_PIXELS = static_cast<double>(FRAME_W) * FRAME_H;

// Thousands of fragments per frame and the overdraw (fragments over the window's pixels) of
// every layer that drew any, biggest first, and of what the layers leave out (the screens'
// own pictures and texts).
void print_layer_fragments(const char* indent, int frames, double frame_total)
{
    int order[LAYER_COUNT];
    for (int i = 0; i < LAYER_COUNT; ++i)
        order[i] = i;
    std::sort(order, order + LAYER_COUNT, [](int a, int b) { return layer_frags[a] > layer_frags[b]; });
    std::printf("%sfragments per frame, thousands (overdraw):", indent);
    double sum = 0;
    for (int i : order) {
        const double k = layer_frags[i] / frames;
        sum += k;
        if (k >= 1.0)
            std::printf("  %s %.0f (%.2f)", LAYER_NAMES[i], k / 1e3, k / WINDOW_PIXELS);
    }
    if (frame_total >= 0 && frame_total - sum >= 1.0)
        std::printf("  other %.0f (%.2f)", (frame_total - sum) / 1e3, (frame_total - sum) / WINDOW_PIXELS);
    std::printf("\n");
}

void set_width(float aspect)
{
    common_aspect_ratio = aspect;
    common_effective_display_width = 600.0f * aspect;
}

// ---- scenes --------------------------------------------------------------------------------

// Spreads n items over [0, span) without rand(), so the game's own sequence is untouched.
float spread(int i, int step, int span)
{
    return static_cast<float>((i * step) % span);
}

// No effect left over from another scene; the wipe finished off the left edge.
void scene_quiet()
{
    std::srand(BENCH_SEED);
    PARTICLE_init();
    MEFX_reset(FRAME_W / 2.0f, FRAME_H / 2.0f);
    for (auto& rec : ancmt_time_lost_pool)
        rec.life = 0;
    for (auto& rec : ancmt_combo_pool)
        rec.life = 0;
    for (auto& rec : ancmt_special_pool)
        rec.life = 0;
    RNDEND_reset();
    scrnwipe_state = SCRNWIPE_IDLE;
    scrnwipe_direction = SCRNWIPE_IN;
    scrnwipe_hpos = -static_cast<int>(common_effective_display_width) - 15;
}

void scene_wipe(int direction, int hpos)
{
    scrnwipe_state = SCRNWIPE_RUNNING;
    scrnwipe_direction = direction;
    scrnwipe_hpos = hpos;
}

// Two galaxies share the screen and every star is on it.
void scene_full_backdrop()
{
    const int w = static_cast<int>(common_effective_display_width);
    bkgrnd_curr_image = 1;
    bkgrnd_prev_image = 0;
    bkgrnd_galaxy_scroll_amt = 300.0f;
    for (int i = 0; i < BKGRND_STAR_COUNT; ++i)
        bkgrnd_stars[i] = BKGRND_STAR{static_cast<int>(spread(i, 97, w - 20)), spread(i, 53, FRAME_H - 20), i % 3 + 1};
}

// A trail swinging in to the pointer at (x, y).
void scene_trail(float x, float y)
{
    for (int k = 0; k < MEFX_TRAIL_POINTS; ++k) {
        const float back = static_cast<float>(MEFX_TRAIL_POINTS - k);
        mefx_trail_points[(mefx_curr_point + k) % MEFX_TRAIL_POINTS] =
            MEFX_POINT{x - 4.0f * back, y + 60.0f * std::sin(back * 0.15f)};
    }
    mefx_cursor_size = MEFX_CURSOR_FULL;
}

void setup_splash()
{
    scene_quiet();
    scene_wipe(SCRNWIPE_IN, static_cast<int>(common_effective_display_width / 2.0f));
}

void setup_menu()
{
    scene_quiet();
    scene_full_backdrop();
    mmenu_internal_state = MMENU_STATE_ITEMS;
    mmenu_which_item_has_cursor = MMENU_ITEM_PLAY;
    mmenu_anim_clock = 40;
    mmenu_difficulty = 4;
    std::snprintf(mmenu_lvl_skip_buf, sizeof mmenu_lvl_skip_buf, "Play Level %d", 1);
    mmenu_is_level_locked = 0;
    scene_trail(common_effective_display_width / 2.0f, 270.0f);
}

void fill_particles(std::array<PARTICLE_REC, PARTICLE_POOL_SIZE>& pool, int salt)
{
    const int w = static_cast<int>(common_effective_display_width);
    for (int i = 0; i < PARTICLE_POOL_SIZE; ++i) {
        const int j = i + salt;
        pool[i] = PARTICLE_REC{spread(j, 37, w) - 18.0f, spread(j, 61, FRAME_H) - 18.0f,
                               spread(j, 7, 9) - 4.0f, spread(j, 5, 9) - 4.0f, 32 + j % 224, j % 6};
    }
}

// A full board with its top half falling one row, the shine running over one colour.
void scene_board_mid_cascade()
{
    puzgrid_set_difficulty_level(6);
    puzgrid_load_map("./lvl/01.pcx");
    puzgrid_randomize_puzzle();
    for (int i = 0; i < PUZGRID_CELLS; ++i)
        puzgrid_animations[i] = (i < PUZGRID_CELLS / 2) ? PUZGRID_SLIDE_DOWN : PUZGRID_SLIDE_NONE;
    puzgrid_animation_clock = -8;
    puzgrid_shine_anim_colour = 0;
    puzgrid_shine_anim_clock = 5;
    puzgrid_reticle_x = 5;
    puzgrid_reticle_y = 9;
    puzgrid_cursor_is_inside = -1;
}

// Every announcement slot alive at once, none on the frame that fires a special's sparks.
void scene_all_announcements()
{
    const float w = common_effective_display_width;
    for (int i = 0; i < ANCMT_TIME_LOST_COUNT; ++i)
        ancmt_time_lost_pool[i] = AncmtTimeLost{static_cast<int>(w) - 144 - i % 40, 512 - i % 30, 1 + i % 30, i % 2};
    const int big_x = static_cast<int>(w - 180.0f - 64.0f * common_aspect_ratio);
    for (int i = 0; i < ANCMT_COMBO_COUNT; ++i)
        ancmt_combo_pool[i] = AncmtCombo{big_x - i % 40, 480 - i % 75, 1 + (i * 7) % 74, 2 + i % 4};
    for (int i = 0; i < ANCMT_SPECIAL_COUNT; ++i)
        ancmt_special_pool[i] = AncmtSpecial{big_x - (i * 5) % 40, 480 - i * 9, 1 + i * 9, ANCMT_TWO_COLOURS + i % 4};
}

void scene_clock_and_banner()
{
    GMCLK_reset(TIME_START_UNITS);
    for (int i = 0; i < GMCLK_POPUP_COUNT; ++i)
        GMCLK_spawn_announcement("+1.6 sec");
    for (int i = 0; i < GMCLK_POPUP_COUNT; ++i)
        gmclk_announcement_pool[i].life = GMCLK_POPUP_LIFE - 25 * i;
    gmclk_time_remaining = 87;
    gmclk_time_elapsed = 123;
    RNDEND_start(RNDEND_WON);
    rndend_state = 2;
    rndend_tick_count = 41;   // arrived: banner, clear time and prompts
    RNDSTRT_done = -1;
}

// The gameplay screen in play at level 1, the board resting in place, mid-cascade.
void scene_round_in_play()
{
    scene_quiet();
    scene_full_backdrop();
    gameplay_phase = GAMEPLAY_PHASE_PLAYING;
    gameplay_curr_level = 1;
    gameplay_puzzle_slide_val = static_cast<int>(80.0f * common_aspect_ratio);
    scene_board_mid_cascade();
    scene_trail(300.0f, 330.0f);
}

// A round as it mostly looks: the board at rest but for the block under the reticle, half-way
// through a turn to the left (its gems overlap each other and their neighbours), the clock
// running.
void setup_board()
{
    scene_round_in_play();
    puzgrid_animations.fill(PUZGRID_SLIDE_NONE);
    const int tl = puzgrid_reticle_y * PUZGRID_SIZE + puzgrid_reticle_x;
    puzgrid_animations[tl] = PUZGRID_SLIDE_LEFT;
    puzgrid_animations[tl + 1] = PUZGRID_SLIDE_UP;
    puzgrid_animations[tl + PUZGRID_SIZE + 1] = PUZGRID_SLIDE_RIGHT;
    puzgrid_animations[tl + PUZGRID_SIZE] = PUZGRID_SLIDE_DOWN;
    puzgrid_animation_clock = -8;
    GMCLK_reset(TIME_START_UNITS);
    RNDSTRT_done = -1;
}

void setup_round()
{
    scene_round_in_play();
    fill_particles(prtcl_heart_pool, 0);
    fill_particles(prtcl_spark_pool, 300);
    fill_particles(prtcl_confetti_pool, 600);
    for (int i = 0; i < MEFX_SHOCKRINGS; ++i)
        mefx_shockring_pool[i] = MEFX_SHOCKRING{spread(i, 41, static_cast<int>(common_effective_display_width)),
                                                spread(i, 67, FRAME_H), 0.2f + 0.1f * (i % 8),
                                                8.0f + 4.0f * (i % 16)};
    scene_all_announcements();
    scene_clock_and_banner();
}

void setup_round_wipe()
{
    setup_round();
    scene_wipe(SCRNWIPE_OUT, -static_cast<int>(common_effective_display_width / 2.0f));
}

struct Scene {
    const char* name;
    void (*setup)();
    void (*draw)();
};

const Scene SCENES[] = {
    {"splash", setup_splash, SPLASH_draw},
    {"menu", setup_menu, MAINMENU_draw},
    {"board", setup_board, GAMEPLAY_draw},
    {"round", setup_round, GAMEPLAY_draw},
    {"wipe", setup_round_wipe, GAMEPLAY_draw},
};

struct Width {
    const char* name;
    float aspect;
};
const Width WIDTHS[] = {{"800", 4.0f / 3.0f}, {"1066", WIDE_ASPECT}};

void draw_frame(const Scene& s)
{
    COMMON_to_ortho();
    s.draw();
}

// The back buffer, top row first, as RGB bytes.
std::vector<unsigned char> read_frame()
{
    std::vector<unsigned char> rgb(static_cast<size_t>(FRAME_W) * FRAME_H * 3);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<unsigned char> rows(rgb.size());
    glReadPixels(0, 0, FRAME_W, FRAME_H, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    const size_t stride = static_cast<size_t>(FRAME_W) * 3;
    for (int y = 0; y < FRAME_H; ++y)
        std::memcpy(&rgb[static_cast<size_t>(y) * stride], &rows[static_cast<size_t>(FRAME_H - 1 - y) * stride], stride);
    return rgb;
}

double lit_share(const std::vector<unsigned char>& rgb)
{
    size_t lit = 0;
    for (size_t i = 0; i < rgb.size(); i += 3)
        lit += (rgb[i] | rgb[i + 1] | rgb[i + 2]) != 0;
    return static_cast<double>(lit) / (rgb.size() / 3);
}

bool write_ppm(const std::string& path, const std::vector<unsigned char>& rgb)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::fprintf(f, "P6\n%d %d\n255\n", FRAME_W, FRAME_H);
    const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    return (std::fclose(f) == 0) && ok;
}

// Whether a scene runs: all of them, or only the one asked for by name.
bool scene_wanted(const Scene& s, const char* only)
{
    return std::strcmp(only, "all") == 0 || std::strcmp(only, s.name) == 0;
}

// Every wanted scene at both widths, each set up afresh, handed to fn(scene, width).
template <typename Fn>
void for_each_scene(const char* only, Fn fn)
{
    for (const Width& wd : WIDTHS) {
        set_width(wd.aspect);
        for (const Scene& s : SCENES) {
            if (!scene_wanted(s, only))
                continue;
            s.setup();
            fn(s, wd);
        }
    }
}

// The first frame of every scene after its set-up; false when one shows (nearly) nothing.
bool check_scenes(const char* only, const char* shots)
{
    bool ok = true;
    for_each_scene(only, [&](const Scene& s, const Width& wd) {
        draw_frame(s);
        const std::vector<unsigned char> rgb = read_frame();
        COMMON_flip_buffer();
        const double share = lit_share(rgb);
        if (share < 0.01) {
            std::printf("scene %s at width %s drew almost nothing (%.1f%% lit)\n", s.name, wd.name, 100 * share);
            ok = false;
        }
        if (std::strcmp(shots, "-") != 0) {
            const std::string path = std::string(shots) + "/" + s.name + "-" + wd.name + ".ppm";
            if (!write_ppm(path, rgb)) {
                std::printf("cannot write %s\n", path.c_str());
                ok = false;
            }
        }
    });
    return ok;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())));
    return v[std::min(v.size() - 1, rank == 0 ? 0 : rank - 1)];
}

void measure_scenes(int frames, const char* only, bool layers)
{
    std::printf("\n%-8s %-7s %10s %10s %9s %9s %10s %10s %9s %9s\n", "scene", "width", "median ms", "p99 ms", "fps med",
                "fps p99", "cpu ms", "main ms", "kfrags", "overdraw");
    std::vector<double> ms(static_cast<size_t>(frames));
    for_each_scene(only, [&](const Scene& s, const Width& wd) {
        for (int i = 0; i < std::min(WARM_UP_FRAMES, frames); ++i) {
            draw_frame(s);
            COMMON_flip_buffer();
        }
        const double cpu0 = cpu_ms(), main0 = cpu_ms(CLOCK_THREAD_CPUTIME_ID);
        count_from_here();
        for (int i = 0; i < frames; ++i) {
            const Clock::time_point t0 = Clock::now();
            draw_frame(s);
            COMMON_flip_buffer();
            ms[static_cast<size_t>(i)] = ms_between(t0, Clock::now());
        }
        count_until_here(std::string(s.name) + "-" + wd.name);
        const double cpu = (cpu_ms() - cpu0) / frames;
        const double main_cpu = (cpu_ms(CLOCK_THREAD_CPUTIME_ID) - main0) / frames;
        const double med = percentile(ms, 0.5), p99 = percentile(ms, 0.99);
        // Counted apart from the timed frames: reading a count back waits for the renderer.
        const int counted = std::min(frames, COUNTED_FRAMES);
        double frags = 0;
        for (int i = 0; i < counted && frags >= 0; ++i) {
            frags += count_fragments([&] { draw_frame(s); });
            COMMON_flip_buffer();
        }
        frags = frags >= 0 ? frags / counted : -1.0;
        char frag_text[32] = "        -         -";
        if (frags >= 0)
            std::snprintf(frag_text, sizeof frag_text, "%9.0f %9.2f", frags / 1e3, frags / WINDOW_PIXELS);
        std::printf("%-8s %-7s %10.2f %10.2f %9.0f %9.0f %10.2f %10.2f %s%s\n", s.name, wd.name, med, p99,
                    1000.0 / med, 1000.0 / p99, cpu, main_cpu, frag_text,
                    p99 <= TARGET_P99_MS ? "" : "   (p99 over 5.5 ms)");
        if (frags >= 0) {
            std::fill(layer_frags, layer_frags + LAYER_COUNT, 0.0);
            layer_counting = true;
            for (int i = 0; i < counted; ++i) {
                draw_frame(s);
                COMMON_flip_buffer();
            }
            layer_counting = false;
            print_layer_fragments("         ", counted, frags);
        }
        if (layers) {
            clear_layers();
            layer_timing = true;
            for (int i = 0; i < frames; ++i) {
                draw_frame(s);
                COMMON_flip_buffer();
            }
            layer_timing = false;
            print_layers("         ", frames);
        }
    });
    std::fflush(stdout);
}

// shots: a folder for the first frames, or "-" for none.
int run_scenes(int frames, const char* only, const char* shots, bool layers)
{
    COMMON_setup(0);
    MAIN_load_effects();
    SPLASH_load();
    MAINMENU_load();
    GAMEPLAY_load();
    bool ok = check_scenes(only, shots);
    if (!fragments_countable()) {
        std::printf("the renderer counts no fragments (no GL_SAMPLES_PASSED occlusion query)\n");
        ok = false;
    }
    if (frames > 0)
        measure_scenes(frames, only, layers);
    return ok ? 0 : 1;
}

// ---- the scripted round --------------------------------------------------------------------

int script_pass = 0;
unsigned script_seed = 12345;
int script_x = FRAME_W / 2, script_y = FRAME_H / 2, script_buttons = 0;

unsigned script_next()
{
    script_seed = script_seed * 1103515245u + 12345u;
    return (script_seed >> 16) & 0x7FFF;
}

// Menu: open the item list, then Play (Easy, level 1) once the wipe-in has finished.
void script_menu(int phase)
{
    script_x = FRAME_W / 2;
    script_y = (mmenu_internal_state == MMENU_STATE_TITLE) ? 200 : 270;
    script_buttons = (scrnwipe_state == SCRNWIPE_IDLE && phase < 3) ? 1 : 0;
}

// Play: a press every 12 passes on a cell of the board, left or right; on the banner only
// left presses, which continue or retry (a right press would leave for the menu).
void script_gameplay(int phase)
{
    if (phase == 0) {
        const int c = 1 + static_cast<int>(script_next() % 14), r = 1 + static_cast<int>(script_next() % 14);
        script_x = PUZGRID_GEM_HPOS + 32 * c;
        script_y = PUZGRID_GEM_VPOS + 32 * r;
    }
    const bool banner = gameplay_phase == GAMEPLAY_PHASE_WON || gameplay_phase == GAMEPLAY_PHASE_LOST;
    const int button = (banner || script_next() % 2 == 0) ? 1 : 2;
    script_buttons = (phase < 3) ? button : 0;
}

bool scripting = false;

void run_script()
{
    const int phase = script_pass++ % 12;
    if (common_curr_state == COMMON_STATE_MAINMENU)
        script_menu(phase);
    else if (common_curr_state == COMMON_STATE_GAMEPLAY)
        script_gameplay(phase);
    // Display pixels: the main loop rescales x to logical units after the poll.
    mouse_x = static_cast<int>(static_cast<float>(script_x) / (0.75f * common_aspect_ratio));
    mouse_y = script_y;
    mouse_b = script_buttons;
}

// A "Name: <kB> kB" line of a /proc file of this process, or -1.
long proc_kb(const char* file, const char* field)
{
    FILE* f = std::fopen(file, "r");
    if (f == nullptr)
        return -1;
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, field, n) == 0 && line[n] == ':')
            kb = std::strtol(line + n + 1, nullptr, 10);
    std::fclose(f);
    return kb;
}

// Resident memory, split into what this process alone holds (private) and library pages it
// shares with every other process that maps them (the software renderer's compiler mostly).
void print_memory(const char* when)
{
    constexpr const char* STATUS = "/proc/self/status";
    constexpr const char* ROLLUP = "/proc/self/smaps_rollup";
    const double rss = proc_kb(STATUS, "VmRSS") / 1024.0;
    const double priv = (proc_kb(ROLLUP, "Private_Clean") + proc_kb(ROLLUP, "Private_Dirty")) / 1024.0;
    std::printf("resident memory %s: %.1f MB (private %.1f, shared library pages %.1f; anonymous %.1f; peak %.1f)%s\n",
                when, rss, priv, rss - priv, proc_kb(STATUS, "RssAnon") / 1024.0, proc_kb(STATUS, "VmHWM") / 1024.0,
                rss <= TARGET_RSS_MB ? "" : "   (over 100 MB)");
}

// The game's own memory, MB: the private resident pages of the heap and of the mappings that
// belong to no file (what the game, its libraries and the renderer allocate), leaving out the
// pages of every library's code and tables, which another program would share or load alike.
double own_memory_mb()
{
    FILE* f = std::fopen("/proc/self/smaps", "r");
    if (f == nullptr)
        return -1.0;
    char line[512];
    bool counted = false;
    long kb = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        unsigned long lo = 0, hi = 0;
        char perms[8] = "", path[256] = "";
        if (std::sscanf(line, "%lx-%lx %7s %*s %*s %*s %255s", &lo, &hi, perms, path) >= 3) {
            counted = path[0] == '\0' || std::strcmp(path, "[heap]") == 0;
            continue;
        }
        if (!counted)
            continue;
        long v = 0;
        if (std::sscanf(line, "Private_Clean: %ld kB", &v) == 1 || std::sscanf(line, "Private_Dirty: %ld kB", &v) == 1)
            kb += v;
    }
    std::fclose(f);
    return kb / 1024.0;
}

// What the renderer holds for every picture loaded, in bytes: the full-size levels and the
// mipmaps, counted from the sizes OpenGL reports (each texel stored in 4 bytes, as the
// software renderer keeps both RGB and RGBA pictures; a one-channel picture in 1).
struct TextureBytes {
    double base = 0, mipmaps = 0;
    int pictures = 0;
};

TextureBytes texture_bytes()
{
    TextureBytes t;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    constexpr GLuint MAX_NAME = 4096;   // names are handed out from 1 and never reused
    for (GLuint name = 1; name < MAX_NAME; ++name) {
        if (!glIsTexture(name))
            continue;
        glBindTexture(GL_TEXTURE_2D, name);
        GLint format = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        const double texel = (format == GL_LUMINANCE || format == GL_LUMINANCE8 || format == 1) ? 1.0 : 4.0;
        for (int level = 0;; ++level) {
            GLint w = 0, h = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
            if (w <= 0 || h <= 0)
                break;
            (level == 0 ? t.base : t.mipmaps) += texel * w * h;
            if (w == 1 && h == 1)
                break;
        }
        ++t.pictures;
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));   // the game's binding cache stays right
    return t;
}

// Bytes of heap a music track holds once read, measured by reading it again (and letting go).
double music_bytes(int track)
{
    char path[64];
    std::snprintf(path, sizeof path, "./bgm/%02d.xm", track);
    const size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
    DUH* duh = dumb_load_xm_quick(path);
    if (duh == nullptr)
        return -1.0;
    const size_t after = mallinfo2().uordblks + mallinfo2().hblkhd;
    unload_duh(duh);
    return static_cast<double>(after) - static_cast<double>(before);
}

// The game's own static data: its fixed pools and tables (the part of it ever touched is resident).
extern "C" char __bss_start[], _end[], __data_start[];   // NOLINT: the linker's names

struct MemoryStage {
    const char* what;
    double mb;
};

void print_own_memory(const MemoryStage* stages, int count)
{
    constexpr double MB = 1024.0 * 1024.0;
    std::printf("\nthe game's own memory (heap and anonymous mappings, private resident):\n");
    for (int i = 0; i < count; ++i) {
        char step[32] = "";
        if (i > 0)
            std::snprintf(step, sizeof step, " (%+.1f)", stages[i].mb - stages[i - 1].mb);
        std::printf("  %-34s %6.1f MB%s\n", stages[i].what, stages[i].mb, step);
    }
    const double own = stages[count - 1].mb;
    const TextureBytes t = texture_bytes();
    const double music = music_bytes(COMMON_get_bgm());
    const double statics = static_cast<double>(_end - __data_start);
    std::printf("what holds it after the round:\n");
    std::printf("  %-34s %6.1f MB  (%d pictures)\n", "textures, full size", t.base / MB, t.pictures);
    std::printf("  %-34s %6.1f MB\n", "their mipmaps", t.mipmaps / MB);
    if (music >= 0)
        std::printf("  %-34s %6.1f MB  (track %d)\n", "music, the track read", music / MB, COMMON_get_bgm());
    std::printf("  %-34s %6.1f MB  (at most; %zu KB of it zeroed)\n", "static data and fixed pools", statics / MB,
                static_cast<size_t>(_end - __bss_start) / 1024);
    const double rest = own - (t.base + t.mipmaps + std::max(music, 0.0) + statics) / MB;
    std::printf("  %-34s %6.1f MB\n", "the rest: renderer and libraries", rest);
    std::printf("own memory after the round: %.1f MB%s\n", own, own <= TARGET_OWN_MB ? "" : "   (over 48 MB)");
}

// How the scripted round is paced: by the real heartbeat; not at all (a frame as soon as the
// last is drawn, the game then running faster than it would); or by the heartbeat beside one
// busy process per core, which the parent starts before this child and ends after it.
enum RoundMode { ROUND_HEARTBEAT, ROUND_UNCAPPED, ROUND_BUSY, ROUND_MODES };
constexpr const char* ROUND_MODE_NAMES[ROUND_MODES] = {"heartbeat", "uncapped", "busy"};
constexpr const char* ROUND_TITLES[ROUND_MODES] = {
    "scripted play with the real heartbeat", "scripted play uncapped (no heartbeat)",
    "scripted play with the real heartbeat, one busy process per core beside it"};

void no_wait() {}

int run_round(int seconds, bool layers, RoundMode mode)
{
    MemoryStage stages[5];
    int staged = 0;
    COMMON_setup(-1);
    stages[staged++] = MemoryStage{"after start-up (display, renderer)", own_memory_mb()};
    std::srand(BENCH_SEED);
    MAIN_load_effects();
    stages[staged++] = MemoryStage{"with the run-long effects", own_memory_mb()};
    // From the menu, where a player arrives after the splash (whose pause blocks by design).
    common_next_state = common_curr_state = COMMON_STATE_MAINMENU;
    main_screen_table[COMMON_STATE_MAINMENU].load();
    main_screen_table[COMMON_STATE_MAINMENU].init();
    stages[staged++] = MemoryStage{"in the menu", own_memory_mb()};
    print_memory("in the menu after start-up");
    scripting = true;

    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(MENU_CEILING_SECONDS);
    while (common_curr_state != COMMON_STATE_GAMEPLAY) {
        if (!MAIN_pass(main_screen_table, MAIN_wait_heartbeat) || Clock::now() > give_up) {
            std::printf("the scripted menu never started a round\n");
            return 1;
        }
    }
    stages[staged++] = MemoryStage{"at the round's start", own_memory_mb()};
    void (*wait)() = (mode == ROUND_UNCAPPED) ? no_wait : MAIN_wait_heartbeat;
    std::vector<int> counts(static_cast<size_t>(seconds), 0);
    clear_layers();
    layer_timing = layers;
    const Clock::time_point start = Clock::now();
    int rounds_ended = 0, last_phase = gameplay_phase;
    for (;;) {
        if (!MAIN_pass(main_screen_table, wait) || common_curr_state != COMMON_STATE_GAMEPLAY) {
            std::printf("the scripted round left the gameplay screen\n");
            return 1;
        }
        const auto second = static_cast<size_t>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
        if (second >= counts.size())
            break;
        ++counts[second];
        if (gameplay_phase != last_phase && (gameplay_phase == GAMEPLAY_PHASE_WON || gameplay_phase == GAMEPLAY_PHASE_LOST))
            ++rounds_ended;
        last_phase = gameplay_phase;
    }
    std::printf("\n%s, frames in each second:\n", ROUND_TITLES[mode]);
    for (size_t i = 0; i < counts.size(); ++i)
        std::printf("%3d%s", counts[i], (i % 15 == 14 || i + 1 == counts.size()) ? "\n" : " ");
    layer_timing = false;
    const int worst = *std::min_element(counts.begin(), counts.end());
    double sum = 0;
    for (int c : counts)
        sum += c;
    const double average = sum / static_cast<double>(counts.size());
    std::vector<double> per_second(counts.begin(), counts.end());
    const double median = percentile(per_second, 0.5);
    if (mode == ROUND_HEARTBEAT)
        std::printf("average %.1f fps, worst second %d, median %.0f (targets: %d and %d)", average, worst, median,
                    TARGET_AVERAGE_FPS, TARGET_WORST_SECOND);
    else if (mode == ROUND_UNCAPPED)
        std::printf("median %.0f fps, average %.1f, worst second %d (target: a median of %d)", median, average, worst,
                    TARGET_UNCAPPED_MEDIAN);
    else
        std::printf("average %.1f fps, worst second %d, median %.0f (target: an average of %d)", average, worst,
                    median, TARGET_BUSY_AVERAGE);
    std::printf("; %d rounds ended, reached level %d\n", rounds_ended, gameplay_curr_level);
    if (layers)
        print_layers("", static_cast<int>(sum));
    print_memory("after the round");
    stages[staged++] = MemoryStage{"after the round", own_memory_mb()};
    print_own_memory(stages, staged);
    std::fflush(stdout);
    return 0;
}

// The cores the benchmark may run on: all of the machine's, or those `taskset` gave it, so
// that a many-core machine can stand in for a two-core one.
long usable_cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
}

// One process per core spinning at normal priority, ended with the returned ids.
std::vector<pid_t> start_busy_cores()
{
    std::vector<pid_t> pids;
    const long cores = usable_cores();
    const pid_t parent = getpid();
    for (long i = 0; i < cores; ++i) {
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            // Ends with the benchmark, even one killed before it could end us.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(0);
            volatile unsigned long spin = 0;
            for (;;)
                spin = spin + 1;
        }
        if (pid > 0)
            pids.push_back(pid);
    }
    return pids;
}

void end_busy_cores(const std::vector<pid_t>& pids)
{
    for (pid_t pid : pids)
        kill(pid, SIGKILL);
    for (pid_t pid : pids)
        waitpid(pid, nullptr, 0);
}

// ---- launch to first frame ---------------------------------------------------------------

// As the game's main() starts: set-up, the run-long effects, the splash, one pass.
int run_launch(long long launched_ns)
{
    const long long entered = monotonic_ns();
    COMMON_setup(-1);
    const long long set_up = monotonic_ns();
    MAIN_load_effects();
    const long long effects = monotonic_ns();
    MAIN_start(main_screen_table);
    const long long splash = monotonic_ns();
    MAIN_pass(main_screen_table, MAIN_wait_heartbeat);
    const long long first = monotonic_ns();
    auto ms = [launched_ns](long long t) { return static_cast<double>(t - launched_ns) / 1e6; };
    std::printf("%.1f %.1f %.1f %.1f %.1f\n", ms(first), ms(entered), ms(set_up), ms(effects), ms(splash));
    std::fflush(stdout);
    return 0;
}

// ---- the parent: one child process per measurement ------------------------------------------

// The program to run again. /proc/self/exe keeps naming this very build even if it is rebuilt
// meanwhile; but under valgrind it names valgrind's own tool, which will not start on its own.
// Valgrind answers a reading of the link with this program's path, so that path is run there
// instead (under valgrind too, when it is told --trace-children=yes).
std::string self_path()
{
#ifdef RUNNING_ON_VALGRIND
    if (RUNNING_ON_VALGRIND) {
        char path[4096];
        const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n > 0)
            return std::string(path, static_cast<size_t>(n));
    }
#endif
    return "/proc/self/exe";
}

// Runs this program again with `args`; its standard output goes to *out when given.
bool run_child(const std::vector<std::string>& args, std::string* out)
{
    const std::string self_exe = self_path();
    int fds[2] = {-1, -1};
    if (out != nullptr && pipe(fds) != 0)
        return false;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        if (out != nullptr) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
        }
        std::vector<char*> argv;
        static char self[] = "bench_frames";
        argv.push_back(self);
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(self_exe.c_str(), argv.data());
        _exit(127);
    }
    if (out != nullptr) {
        close(fds[1]);
        char buf[512];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0)
            out->append(buf, static_cast<size_t>(n));
        close(fds[0]);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool measure_launches(int launches)
{
    std::vector<double> firsts;
    std::string detail;
    for (int i = 0; i < launches; ++i) {
        std::string out;
        const long long t0 = monotonic_ns();
        if (!run_child({"--child-launch", std::to_string(t0)}, &out))
            return false;
        double first = 0, entered = 0, set_up = 0, effects = 0, splash = 0;
        if (std::sscanf(out.c_str(), "%lf %lf %lf %lf %lf", &first, &entered, &set_up, &effects, &splash) != 5)
            return false;
        firsts.push_back(first);
        char line[160];
        std::snprintf(line, sizeof line, "  launch %d: main %.0f, set-up done %.0f, effects %.0f, splash %.0f, first frame %.0f ms\n",
                      i + 1, entered, set_up, effects, splash, first);
        detail += line;
    }
    std::printf("\nlaunch to first frame:\n%s", detail.c_str());
    const double med = percentile(firsts, 0.5), worst = percentile(firsts, 1.0);
    std::printf("median %.0f ms, slowest %.0f ms%s\n", med, worst, worst <= TARGET_FIRST_FRAME_MS ? "" : "   (over 500 ms)");
    return true;
}

// A profile folder of our own: the save file lands there, and the sound device is off.
struct ScratchHome {
    ScratchHome()
    {
        char templ[] = "/tmp/plumquist-bench-XXXXXX";
        if (mkdtemp(templ) == nullptr)
            return;
        path = templ;
        for (const char* name : {"/.allegrorc", "/allegro.cfg"}) {
            FILE* f = std::fopen((path + name).c_str(), "w");
            if (f != nullptr) {
                std::fputs("[sound]\ndigi_card = 0\nmidi_card = 0\n", f);
                std::fclose(f);
            }
        }
        setenv("HOME", path.c_str(), 1);
        setenv("USERPROFILE", path.c_str(), 1);
    }
    ~ScratchHome()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

struct Options {
    int frames = DEFAULT_FRAMES;
    int round_seconds = DEFAULT_ROUND_SECONDS;
    int uncapped_seconds = DEFAULT_ROUND_SECONDS;
    int busy_seconds = DEFAULT_ROUND_SECONDS;
    int launches = DEFAULT_LAUNCHES;
    const char* shots = nullptr;
    const char* scene = "all";
    bool layers = false;
};

bool parse_count(const char* text, int* value)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 0 || v > 100000)
        return false;
    *value = static_cast<int>(v);
    return true;
}

bool parse_options(int argc, char** argv, Options* o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--frames" && has_value && parse_count(argv[i + 1], &o->frames))
            ++i;
        else if (a == "--round" && has_value && parse_count(argv[i + 1], &o->round_seconds))
            ++i;
        else if (a == "--launches" && has_value && parse_count(argv[i + 1], &o->launches))
            ++i;
        else if (a == "--uncapped" && has_value && parse_count(argv[i + 1], &o->uncapped_seconds))
            ++i;
        else if (a == "--busy" && has_value && parse_count(argv[i + 1], &o->busy_seconds))
            ++i;
        else if (a == "--shots" && has_value)
            o->shots = argv[++i];
        else if (a == "--scene" && has_value)
            o->scene = argv[++i];
        else if (a == "--layers")
            o->layers = true;
        else
            return false;
    }
    if (std::strcmp(o->scene, "all") == 0)
        return true;
    for (const Scene& s : SCENES)
        if (std::strcmp(o->scene, s.name) == 0)
            return true;
    return false;
}

// The run folder holds the pictures, sounds, music and levels the modules load.
bool enter_run_folder()
{
    const char* env = std::getenv("PLUMQUIST_RUN_DIR");
    const std::string dir = env ? env : PLUMQUIST_RUN_DIR_DEFAULT;
    if (chdir(dir.c_str()) != 0) {
        std::printf("cannot enter the run folder %s: %s\n", dir.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

extern "C" int __wrap_poll_mouse()
{
    const int r = __real_poll_mouse();
    if (scripting)
        run_script();
    return r;
}

#define BENCH_LAYER_WRAP(sym, layer, params, args)                         \
    extern "C" decltype(sym) __real_##sym, __wrap_##sym;                  \
    extern "C" void __wrap_##sym params                                   \
    {                                                                     \
        timed_layer(layer, [&] { __real_##sym args; });                   \
    }
BENCH_LAYER_WRAP(BKGRND_draw, LAYER_BACKDROP, (), ())
BENCH_LAYER_WRAP(puzgrid_draw, LAYER_BOARD, (int h, int v), (h, v))
BENCH_LAYER_WRAP(puzgrid_draw_reticle, LAYER_RETICLE, (), ())
BENCH_LAYER_WRAP(PARTICLE_draw, LAYER_PARTICLES, (), ())
BENCH_LAYER_WRAP(ANCMT_draw, LAYER_ANNOUNCEMENTS, (), ())
BENCH_LAYER_WRAP(GMCLK_draw, LAYER_CLOCK, (), ())
BENCH_LAYER_WRAP(MEFX_draw, LAYER_CURSOR, (), ())
BENCH_LAYER_WRAP(RNDSTRT_paint, LAYER_COUNTDOWN, (), ())
BENCH_LAYER_WRAP(RNDEND_paint, LAYER_BANNER, (), ())
BENCH_LAYER_WRAP(SCRNWIPE_draw, LAYER_WIPE, (), ())
#undef BENCH_LAYER_WRAP

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--child-launch") == 0)
        return run_launch(std::atoll(argv[2]));
    if (argc == 5 && std::strcmp(argv[1], "--child-round") == 0)
        return run_round(std::atoi(argv[2]), std::atoi(argv[3]) != 0, static_cast<RoundMode>(std::atoi(argv[4]) % ROUND_MODES));
    if (argc == 6 && std::strcmp(argv[1], "--child-scenes") == 0)
        return run_scenes(std::atoi(argv[2]), argv[3], argv[4], std::atoi(argv[5]) != 0);

    Options o;
    if (!parse_options(argc, argv, &o)) {
        std::printf("usage: bench_frames [--frames N] [--round SECONDS] [--uncapped SECONDS] [--busy SECONDS] [--launches N]\n"
                    "                    [--shots DIR] [--scene NAME] [--layers]\n"
                    "  a count of 0 leaves that measurement out; NAME is one of splash, menu, board, round, wipe\n");
        return 2;
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::printf("bench_frames draws on an X display: set DISPLAY (for example, start Xvfb)\n");
        return 1;
    }
    std::string shots = "-";
    if (o.shots != nullptr) {
        shots = std::filesystem::absolute(o.shots).string();
        std::error_code ec;
        std::filesystem::create_directories(shots, ec);
    }
    if (!enter_run_folder())
        return 1;
    ScratchHome home;
    std::printf("frame benchmark: %d frames per scene; rounds of %d s (heartbeat), %d s (uncapped), %d s (busy "
                "cores); %d launches\n", o.frames, o.round_seconds, o.uncapped_seconds, o.busy_seconds, o.launches);
    bool ok = true;
    if (o.frames > 0 || o.shots != nullptr)
        ok = run_child({"--child-scenes", std::to_string(o.frames), o.scene, shots, o.layers ? "1" : "0"}, nullptr) && ok;
    const int round_seconds[ROUND_MODES] = {o.round_seconds, o.uncapped_seconds, o.busy_seconds};
    for (int mode = 0; mode < ROUND_MODES; ++mode) {
        if (round_seconds[mode] <= 0)
            continue;
        const std::vector<pid_t> busy = (mode == ROUND_BUSY) ? start_busy_cores() : std::vector<pid_t>{};
        if (mode == ROUND_BUSY)
            std::printf("\n%zu busy processes started\n", busy.size());
        ok = run_child({"--child-round", std::to_string(round_seconds[mode]), o.layers ? "1" : "0", std::to_string(mode)},
                       nullptr) && ok;
        end_busy_cores(busy);
    }
    if (o.launches > 0)
        ok = measure_launches(o.launches) && ok;
    std::printf("\n%s\n", ok ? "frame benchmark finished" : "frame benchmark FAILED: see above");
    return ok ? 0 : 1;
}
