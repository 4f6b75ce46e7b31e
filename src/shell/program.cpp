// program.cpp - the program's entry: help screen, set-up, frame loop, report,
// shutdown
#include "shell/program.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "geometry/pipeline.h"
#include "geometry/view.h"
#include "pc/xms.h"
#include "raster/depth_buffer.h"
#include "scene/program_state.h"
#include "scene/real48.h"
#include "scene/scene_data.h"
#include "shell/clock_report.h"
#include "shell/controls.h"

namespace rv {

namespace {

constexpr size_t CAMERA_VERTICES_BYTES = 216;  // room for 12 points, fixed

// The help screen in code page 437 (a-grave 85h, e-grave 8Ah, e-circumflex 88h).
// The last line has no line end: the cursor waits after it.
constexpr const char* HELP_LINES[] = {
    "tourner \x85 gauche = fl\x8A" "che gauche",
    "tourner \x85 droite = fl\x8A" "che droite",
    "tourner la t\x88" "te en haut = fl\x8A" "che haut",
    "tourner la t\x88" "te en bas = fl\x8A" "che bas",
    "Avancer = touche \"f\"",
    "Reculer = touche \"v\"",
    "Translate gauche = delete",
    "Translate droite = Page Down",
    "Translate Haut = touche \"g\"",
    "Translate Bas = touche \"b\"",
    "Exit = Escape",
    "",
    "bon ben si vous n'aimez pas mes touches, changez les... ",
    "",
    " Attachez votre ceinture et appuiez sur un touche... ",
};
constexpr int HELP_LINE_COUNT = sizeof HELP_LINES / sizeof HELP_LINES[0];

// What is held, so that a stop at any point can give it back once.
struct Held {
    bool depth_block = false;
    bool back_buffer = false;
    bool camera_vertices = false;
};
Held held;
bool report_on_screen = false;

void write_help_screen()
{
    for (int i = 0; i < HELP_LINE_COUNT; ++i) {
        con_write(HELP_LINES[i]);
        if (i + 1 < HELP_LINE_COUNT) con_line_end();
    }
}

void* heap_alloc_or_stop(size_t bytes)
{
    void* p = heap_alloc(bytes);
    if (!p) report_runtime_error(RTE_HEAP_OVERFLOW);
    return p;
}

void allocate_back_buffer()
{
    frame_target.back_buffer = static_cast<uint8_t*>(heap_alloc_or_stop(SCREEN_BYTES));
    held.back_buffer = true;
    std::memset(frame_target.back_buffer, 0, SCREEN_BYTES);
}

// The depth buffer's block. Without it every depth access would go to a dead
// handle, so the run stops here, in text mode, saying why.
void allocate_depth_block()
{
    xms_init();
    frame_target.depth_handle = xms_alloc(XMS_BLOCK_KB);
    if (frame_target.depth_handle == 0) {
        set_video_mode(VIDEO_MODE_TEXT);
        throw ProgramExit{EXIT_NO_EXTENDED_MEMORY,
                          "no extended memory for the depth buffer (" +
                              std::to_string(XMS_BLOCK_KB) + " KB needed)"};
    }
    held.depth_block = true;
}

void allocate_camera_vertices()
{
    scene_tables.camera_vertices = static_cast<Point3*>(heap_alloc_or_stop(CAMERA_VERTICES_BYTES));
    held.camera_vertices = true;
}

// Start-up after the help screen's wait: the keys typed there are thrown
// away, then the graphics mode, the buffers, the depth block, the projection
// and the scene tables, the start time and a camera at rest.
void finish_start_up()
{
    (void)read_pending_keys();
    set_video_mode(VIDEO_MODE_GRAPHICS);
    allocate_back_buffer();
    view.centre_x = SCREEN_WIDTH / 2;  // 160
    view.centre_y = SCREEN_HEIGHT / 2;  // 100
    allocate_depth_block();
    set_projection_scales();
    allocate_camera_vertices();
    point_scene_tables(scene_tables.camera_vertices);
    start_time = clock_hundredths();
    frame_count = Real48{};
    camera.pitch = Real48{};
    camera.yaw = Real48{};
    camera.cam_z = Real48{};
    camera.cam_x = Real48{};
    camera.cam_y = Real48{};
}

// One pass of the frame loop; true when Escape alone was read.
bool run_one_frame()
{
    render_frame(camera, scene_tables);
    display_copy(frame_target.back_buffer);
    std::memset(frame_target.back_buffer, 0, SCREEN_BYTES);
    frame_count = N(W(frame_count) + 1.0);
    const ShortString key_string = read_pending_keys();
    apply_controls(key_string, camera);
    return is_escape_alone(key_string);
}

// The end up to the final wait: the rate, text mode and the report line.
void show_report()
{
    compute_frame_rate();
    set_video_mode(VIDEO_MODE_TEXT);
    write_report_line();
    report_on_screen = true;
}

ProgramPhase phase = ProgramPhase::ENDED;
int exit_code = 0;

}  // namespace

CameraState camera;

ProgramPhase program_begin()
{
    report_on_screen = false;
    exit_code = 0;
    if (!set_working_precision()) {
        con_write("Numeric co-processor required");
        con_line_end();
        exit_code = EXIT_NO_COPROCESSOR;
        return phase = ProgramPhase::ENDED;
    }
    con_clear();
    write_help_screen();
    return phase = ProgramPhase::HELP_WAIT;
}

ProgramPhase program_step()
{
    // While a step runs the phase is ENDED: a stop thrown from inside it
    // leaves nothing to resume.
    ProgramPhase at = phase;
    phase = ProgramPhase::ENDED;
    switch (at) {
    case ProgramPhase::HELP_WAIT:
        if (!key_available()) return phase = at;
        finish_start_up();
        return phase = ProgramPhase::FRAMES;
    case ProgramPhase::FRAMES:
        if (!run_one_frame()) return phase = at;
        show_report();
        return phase = ProgramPhase::REPORT_WAIT;
    case ProgramPhase::REPORT_WAIT:
        if (!key_available()) return phase = at;  // the key stays in the buffer
        release_program_resources();
        return phase = ProgramPhase::ENDED;
    case ProgramPhase::ENDED: break;
    }
    return phase;
}

bool program_waiting(ProgramPhase p)
{
    return p == ProgramPhase::HELP_WAIT || p == ProgramPhase::REPORT_WAIT;
}

int program_exit_code() { return exit_code; }

int run_program()
{
    ProgramPhase p = program_begin();
    while (p != ProgramPhase::ENDED) {
        ProgramPhase before = p;
        p = program_step();
        // A wait's key test found nothing: let the front end block for input,
        // then test again, as the key wait always did.
        if (p == before && program_waiting(p)) {
            Pc& pc = pc_current();
            if (!pc.frontend) throw std::logic_error("the PC has no front end to wait for input");
            pc.frontend->wait_input(pc);
        }
    }
    return program_exit_code();
}

bool report_written() { return report_on_screen; }

void point_scene_tables(Point3* camera_space)
{
    reset_scene_data();
    scene_tables.world_vertices = scene_data.vertex_table;
    scene_tables.camera_vertices = camera_space;
    scene_tables.polygons = scene_data.polygon_table;
    scene_tables.vertex_count = SCENE_VERTEX_COUNT;
    scene_tables.polygon_count = SCENE_POLYGON_COUNT;
}

void release_program_resources()
{
    if (held.depth_block) {
        held.depth_block = false;
        xms_free(frame_target.depth_handle);
    }
    if (held.back_buffer) {
        held.back_buffer = false;
        heap_free(frame_target.back_buffer, SCREEN_BYTES);
        frame_target.back_buffer = nullptr;
    }
    if (held.camera_vertices) {
        held.camera_vertices = false;
        heap_free(scene_tables.camera_vertices, CAMERA_VERTICES_BYTES);
        scene_tables.camera_vertices = nullptr;
    }
}

}  // namespace rv
