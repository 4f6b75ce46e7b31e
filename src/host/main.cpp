// main.cpp - the command line, the front end and the run
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

#include "host/capture/capture_frontend.h"
#include "host/capture/capture_session.h"
#include "host/error_text.h"
#include "host/frontends.h"
#include "host/key_recorder.h"
#include "host/replay/replay_controls.h"
#include "host/replay/replay_frontend.h"
#include "host/stop_signals.h"
#include "pc/pc.h"
#include "host/standard_output.h"
#include "pc/xms.h"
#include "raster/band_pool.h"
#include "scene/real48.h"
#include "shell/program.h"
#include "shell/program_stop.h"

namespace {

constexpr int EXIT_USAGE = 2;

#ifndef ROOMVIEW_VERSION
#define ROOMVIEW_VERSION "unknown"
#endif

// Every line fits 80 columns.
const char USAGE[] =
    "usage: roomview [OPTION]...\n"
    "Shows a key help, waits for a key, then draws a textured room in software,\n"
    "frame after frame; Escape ends the run and reports the frame rate.\n"
    "\n"
    "  --video=auto|sdl|tty|none  window, terminal or headless (auto: the window\n"
    "                     when a display answers, else the terminal; headless with\n"
    "                     --dump, or with --capture or --keys and no display)\n"
    "  --keys=FILE        replay a key script, one line per keyboard read ('-':\n"
    "                     standard input, read as the frames need it); in the\n"
    "                     window or terminal: Space pauses, '.' steps, '+' '-'\n"
    "                     double or halve the rate, Escape ends the run\n"
    "  --rate=N|max       a replay's frames per second (window and terminal: 70;\n"
    "                     headless: max, as fast as possible) and a capture's\n"
    "  --then=keyboard|escape  when the script's lines run out in the window or\n"
    "                     terminal: the live keyboard takes over, or Escape is typed\n"
    "  --dump=DIR         headless: save every frame as DIR/frame-NNNNNN.png\n"
    "  --overwrite        with --dump: remove the frames an earlier run left in DIR\n"
    "  --record=FILE      write the keys read as a script --keys replays ('-':\n"
    "                     standard output; the text meant for it goes to stderr)\n"
    "  --capture=FILE     write the frames as a video, one per frame at the rate\n"
    "                     (70 unless --rate=N): .mkv FFV1 and .gif lossless at\n"
    "                     320x200 (a GIF at most 50 frames per second), .mp4 H.264\n"
    "                     and .webm VP9 at 1600x1200\n"
    "  --capture-format=mkv|gif|mp4|webm  the files of the window's Ctrl+F5\n"
    "                     (roomview-NNNN.mkv by default)\n"
    "  --vsync            in the window, show frames at the display's refresh\n"
    "  --scale=sharp|integer|nearest  window: fill 4:3 crisply (default), whole\n"
    "                     multiples only, or repeated pixels all the way\n"
    "  --fullscreen       window: start fullscreen (F11, Alt+Enter toggle)\n"
    "  --window=WxH       window: its first size in pixels (default 960x720)\n"
    "  --shot-4x3=yes|no  window: beside a saved picture roomview-NNNN.png, the\n"
    "                     picture as seen, roomview-NNNN-4x3.png (1600x1200; yes)\n"
    "  --xms-kb=N         extended memory of the emulated PC in KB (the depth\n"
    "                     buffer asks 38401)\n"
    "  --heap-kb=N        conventional memory left to the program in KB (640)\n"
    "  --threads=N        threads that draw a frame, 1 to 64 (default: one per\n"
    "                     processor, up to 8); the pictures are the same\n"
    "  -h, --help         this text\n"
    "  --version          the program's version\n"
    "\n"
    "Keys (the program's help screen says the same in French):\n"
    "  Left, Right        turn left, right      Up, Down    tilt the head up, down\n"
    "  f, v               forward, back         g, b        move up, down\n"
    "  Delete, Page Down  step left, right      Escape      end the run, report\n"
    "A key moves the view only when it is typed alone, and letters only in lower\n"
    "case; any key leaves the help screen and ends the report. In the window: F11\n"
    "or Alt+Enter fullscreen, F12 or Print Screen save the picture, Ctrl+F5 starts\n"
    "and ends a capture, Ctrl+C stops.\n"
    "\n"
    "Exit codes: 0 done; 2 bad command line or key script; 3 no extended memory;\n"
    "4 a frame, the recording, the capture or standard output could not be\n"
    "written; 200, 203, 205, 207 run-time error; 255 interrupted (SIGINT) or no\n"
    "coprocessor; 128+N signal N.\n";

#ifndef ROOMVIEW_HAVE_SDL
// A build without the window still knows its name, to say what it lacks.
std::unique_ptr<rv::Frontend> no_window_frontend(const rv::FrontendOptions&, std::string& error)
{
    error = "this build has no window front end (--video=tty or none)";
    return nullptr;
}

bool no_window_available(std::string&) { return false; }
#endif

// The front ends, one row each: --video=NAME, the factory, and for
// --video=auto whether it can run here (tried in the table's order; a row
// without it is never chosen by auto), with the words for when it cannot
// and for when it is chosen after one that could not.
struct FrontendRow {
    const char* name;
    std::unique_ptr<rv::Frontend> (*make)(const rv::FrontendOptions&, std::string& error);
    bool (*available)(std::string& why_not);
    const char* absent;      // when available gives no reason
    const char* fallback;    // said after the reasons of the rows before it
    bool scripted;           // the one front end that reads --keys itself and takes --dump
    bool captures;           // starts and ends a capture itself (Ctrl+F5); auto takes it for --capture
};

const FrontendRow FRONTENDS[] = {
#ifdef ROOMVIEW_HAVE_SDL
    {"sdl", rv::make_sdl_frontend, rv::sdl_display_available, "no display for a window", nullptr,
     false, true},
#else
    {"sdl", no_window_frontend, no_window_available, "no display for a window", nullptr, false,
     true},
#endif
    {"tty", rv::make_tty_frontend, rv::tty_available, "no terminal", "drawing in the terminal",
     false, false},
    {"none", rv::make_headless_frontend, nullptr, nullptr, nullptr, true, false},
};

const FrontendRow* find_frontend(const std::string& name)
{
    for (const FrontendRow& row : FRONTENDS)
        if (name == row.name) return &row;
    return nullptr;
}

const FrontendRow& scripted_frontend()
{
    for (const FrontendRow& row : FRONTENDS)
        if (row.scripted) return row;
    std::abort();  // the table always has one
}

struct Options {
    const FrontendRow* video = nullptr;  // nullptr: auto
    rv::FrontendOptions frontend;
    std::string record_path;
    std::optional<int> rate;  // frames per second, 0 (max) as fast as possible
    bool then_escape = false;
    std::string capture_path;
    std::optional<rv::CaptureFormat> capture_format;
    std::optional<uint32_t> xms_kb;
    std::optional<uint32_t> heap_kb;
    int threads = 0;  // 0: one per processor, up to a few
    bool help = false;
    bool version = false;
};

// One line on standard error. Whatever a message quotes (a library's text, a
// file name inside it) reaches the terminal with no control byte and at a
// sane length; what was escaped already is plain ASCII and stays as it is.
void say(const std::string& message)
{
    std::fprintf(stderr, "roomview: %s\n", rv::error_line_text(message).c_str());
}

[[noreturn]] void usage_error(const std::string& message)
{
    say(message);
    std::exit(EXIT_USAGE);
}

// Command-line text as an error line shows it.
std::string shown(const char* text) { return rv::error_text(text); }

uint32_t parse_kb(const char* option, const char* text, uint32_t most)
{
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (*text < '0' || *text > '9' || *end != '\0' || v > most)
        usage_error(std::string("--") + option + ": expected a whole number of KB from 0 to " +
                    std::to_string(most) + ", not '" + shown(text) + "'");
    return uint32_t(v);
}

bool has_empty_value(int argc, char** argv, const std::string& option)
{
    for (int i = 1; i < argc; ++i)
        if (argv[i] == option) return true;
    return false;
}

// nullptr for auto.
const FrontendRow* parse_video(const char* text)
{
    std::string v = text;
    if (v == "auto") return nullptr;
    if (const FrontendRow* row = find_frontend(v)) return row;
    std::string names = "auto";
    for (size_t i = 0; i < std::size(FRONTENDS); ++i)
        names += std::string(i + 1 < std::size(FRONTENDS) ? ", " : " or ") + FRONTENDS[i].name;
    usage_error("--video: expected " + names + ", not '" + shown(text) + "'");
}

// The name of the option argv[optind - 1] gave, without a value it was given.
std::string option_name(const char* arg)
{
    std::string name = arg;
    size_t equals = name.find('=');
    if (equals != std::string::npos) name.resize(equals);
    return shown(name.c_str());
}

rv::WindowScale parse_scale(const char* text)
{
    std::string v = text;
    if (v == "sharp") return rv::WindowScale::SHARP;
    if (v == "integer") return rv::WindowScale::INTEGER;
    if (v == "nearest") return rv::WindowScale::NEAREST;
    usage_error("--scale: expected sharp, integer or nearest, not '" + shown(text) + "'");
}

bool parse_yes_no(const char* option, const char* text)
{
    const std::string v = text;
    if (v == "yes") return true;
    if (v == "no") return false;
    usage_error(std::string("--") + option + ": expected yes or no, not '" + shown(text) + "'");
}

// WxH, each from the window's least size to what any display could hold.
void parse_window_size(const char* text, rv::FrontendOptions& f)
{
    constexpr long LEAST_W = 320, LEAST_H = 240, MOST = 16384;
    char* end = nullptr;
    const long w = std::strtol(text, &end, 10);
    long h = 0;
    bool ok = *text >= '0' && *text <= '9' && (*end == 'x' || *end == 'X');
    if (ok) {
        const char* second = end + 1;
        h = std::strtol(second, &end, 10);
        ok = *second >= '0' && *second <= '9' && *end == '\0';
    }
    if (!ok || w < LEAST_W || h < LEAST_H || w > MOST || h > MOST)
        usage_error("--window: expected WIDTHxHEIGHT from 320x240 to 16384x16384, not '" + shown(text) + "'");
    f.window_width = int(w);
    f.window_height = int(h);
}

int parse_rate(const char* text)
{
    if (std::string(text) == "max") return rv::REPLAY_RATE_MAX;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*text < '0' || *text > '9' || *end != '\0' || v < rv::REPLAY_LEAST_RATE || v > rv::REPLAY_MOST_RATE)
        usage_error("--rate: expected max or frames per second from 1 to " +
                    std::to_string(rv::REPLAY_MOST_RATE) + ", not '" + shown(text) + "'");
    return int(v);
}

bool parse_then(const char* text)
{
    std::string v = text;
    if (v == "escape") return true;
    if (v == "keyboard") return false;
    usage_error("--then: expected keyboard or escape, not '" + shown(text) + "'");
}

rv::CaptureFormat parse_capture_format(const char* text)
{
    rv::CaptureFormat f;
    if (!rv::capture_format_of_word(text, f))
        usage_error("--capture-format: expected mkv, gif, mp4 or webm, not '" + shown(text) + "'");
    return f;
}

int parse_threads(const char* text)
{
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (*text < '0' || *text > '9' || *end != '\0' || n < 1 || n > rv::MOST_DRAWING_THREADS)
        usage_error("--threads: expected a whole number from 1 to " +
                    std::to_string(rv::MOST_DRAWING_THREADS) + ", not '" + shown(text) + "'");
    return int(n);
}

Options parse_options(int argc, char** argv)
{
    enum { VIDEO = 1, KEYS, DUMP, OVERWRITE, RECORD, VSYNC, XMS_KB, HEAP_KB, HELP, VERSION, SCALE,
           FULLSCREEN, WINDOW, SHOT_4X3, RATE, THEN, CAPTURE, CAPTURE_FORMAT,
           THREADS };
    static const option LONG_OPTIONS[] = {
        {"video", required_argument, nullptr, VIDEO},
        {"keys", required_argument, nullptr, KEYS},
        {"dump", required_argument, nullptr, DUMP},
        {"overwrite", no_argument, nullptr, OVERWRITE},
        {"record", required_argument, nullptr, RECORD},
        {"vsync", no_argument, nullptr, VSYNC},
        {"xms-kb", required_argument, nullptr, XMS_KB},
        {"heap-kb", required_argument, nullptr, HEAP_KB},
        {"help", no_argument, nullptr, HELP},
        {"version", no_argument, nullptr, VERSION},
        {"scale", required_argument, nullptr, SCALE},
        {"fullscreen", no_argument, nullptr, FULLSCREEN},
        {"window", required_argument, nullptr, WINDOW},
        {"shot-4x3", required_argument, nullptr, SHOT_4X3},
        {"rate", required_argument, nullptr, RATE},
        {"then", required_argument, nullptr, THEN},
        {"capture", required_argument, nullptr, CAPTURE},
        {"capture-format", required_argument, nullptr, CAPTURE_FORMAT},
        {"threads", required_argument, nullptr, THREADS},
        {nullptr, 0, nullptr, 0},
    };
    Options o;
    opterr = 0;
    for (;;) {
        int c = getopt_long(argc, argv, ":h", LONG_OPTIONS, nullptr);
        if (c == -1) break;
        const char* arg = optarg;
        switch (c) {
        case VIDEO: o.video = parse_video(arg); break;
        case KEYS: o.frontend.keys_path = arg; break;
        case DUMP: o.frontend.dump_dir = arg; break;
        case OVERWRITE: o.frontend.overwrite = true; break;
        case RECORD: o.record_path = arg; break;
        case VSYNC: o.frontend.vsync = true; break;
        case XMS_KB: o.xms_kb = parse_kb("xms-kb", arg, 4u * 1024 * 1024); break;
        case HEAP_KB: o.heap_kb = parse_kb("heap-kb", arg, 1024 * 1024); break;
        case 'h':
        case HELP: o.help = true; break;
        case VERSION: o.version = true; break;
        case SCALE: o.frontend.scale = parse_scale(arg); break;
        case FULLSCREEN: o.frontend.fullscreen = true; break;
        case WINDOW: parse_window_size(arg, o.frontend); break;
        case SHOT_4X3: o.frontend.shot_4x3 = parse_yes_no("shot-4x3", arg); break;
        case RATE: o.rate = parse_rate(arg); break;
        case THEN: o.then_escape = parse_then(arg); break;
        case CAPTURE: o.capture_path = arg; break;
        case CAPTURE_FORMAT: o.capture_format = parse_capture_format(arg); break;
        case THREADS: o.threads = parse_threads(arg); break;
        case ':': usage_error("option '" + option_name(argv[optind - 1]) + "' needs a value (--help)");
        default:
            // getopt_long names a known long option given a value it does not
            // take by that option's code.
            if (optopt >= VIDEO && optopt <= THREADS)
                usage_error("option '" + option_name(argv[optind - 1]) + "' takes no value");
            usage_error("unknown option '" + shown(argv[optind - 1]) + "' (--help)");
        }
    }
    if (o.frontend.keys_path.empty() && has_empty_value(argc, argv, "--keys="))
        usage_error("--keys needs a file name ('-' for standard input)");
    if (o.frontend.dump_dir.empty() && has_empty_value(argc, argv, "--dump="))
        usage_error("--dump needs a folder name");
    if (o.record_path.empty() && has_empty_value(argc, argv, "--record="))
        usage_error("--record needs a file name ('-' for standard output)");
    if (o.capture_path.empty() && has_empty_value(argc, argv, "--capture="))
        usage_error("--capture needs a file name");
    if (!o.capture_path.empty()) {
        rv::CaptureFormat f;
        if (!rv::capture_format_of_name(o.capture_path, f))
            usage_error("--capture: the name must end in .mkv, .gif, .mp4 or .webm, not '" +
                        shown(o.capture_path.c_str()) + "'");
        if (o.capture_format && *o.capture_format != f)
            usage_error("--capture-format differs from the --capture file's extension");
        o.capture_format = f;
    }
    if (optind < argc) usage_error("unexpected argument '" + shown(argv[optind]) + "' (--help)");
    if (o.frontend.overwrite && o.frontend.dump_dir.empty()) usage_error("--overwrite works only with --dump");
    return o;
}

// auto: the window when a display answers, else the terminal; headless when
// frames are dumped, or when a replay or a capture has neither (a capture is
// made headless rather than in a row that cannot toggle it). Why the rows
// tried could not run: the ones with a reason of their own are said when a
// later row is chosen (a display was named but does not answer), all of them
// when none can run.
const FrontendRow& choose_video(const Options& o)
{
    const FrontendRow& headless = scripted_frontend();
    const bool dump = !o.frontend.dump_dir.empty();
    const bool replay = !o.frontend.keys_path.empty();
    const bool capture = !o.capture_path.empty();
    if (o.video) {
        if (dump && !o.video->scripted)
            usage_error(std::string("--dump works only with --video=") + headless.name);
        return *o.video;
    }
    if (dump) return headless;
    std::string said, all;
    for (const FrontendRow& row : FRONTENDS) {
        if (!row.available) continue;
        if (capture && !row.captures) return headless;
        std::string why_not;
        if (row.available(why_not)) {
            if (!said.empty()) say(said + "; " + row.fallback);
            return row;
        }
        if (!why_not.empty()) said += (said.empty() ? "" : " and ") + why_not;
        all += (all.empty() ? "" : " and ") + (why_not.empty() ? std::string(row.absent) : why_not);
    }
    if (replay) return headless;
    usage_error(all + "; run headless with --video=" + headless.name + " --keys=FILE");
}

// The capture of this run: the --capture file, and the window's Ctrl+F5
// files. Its rate is the replay's, 70 when that is as fast as possible.
std::unique_ptr<rv::CaptureSession> make_capture_session(const Options& o)
{
    int rate = o.rate.value_or(rv::REPLAY_DEFAULT_RATE);
    if (rate == rv::REPLAY_RATE_MAX) rate = rv::REPLAY_DEFAULT_RATE;
    return std::make_unique<rv::CaptureSession>(o.capture_format.value_or(rv::CaptureFormat::MKV), rate);
}

// The front end, replaying the script when it is the window or the terminal
// (headless reads it itself), with every frame to the capture.
std::unique_ptr<rv::Frontend> make_whole_frontend(const FrontendRow& video, const Options& o,
                                                  rv::CaptureSession& capture, std::string& error)
{
    const bool replay = !video.scripted && !o.frontend.keys_path.empty();
    std::unique_ptr<rv::KeyScriptReader> script;
    if (replay) {
        script = std::make_unique<rv::KeyScriptReader>();
        if (!script->open(o.frontend.keys_path, error)) return nullptr;
    }
    rv::FrontendOptions inner_options = o.frontend;
    if (replay) inner_options.keys_path.clear();
    std::unique_ptr<rv::Frontend> f = video.make(inner_options, error);
    if (!f) return nullptr;
    if (replay) {
        rv::ReplayOptions r;
        r.rate = o.rate.value_or(rv::REPLAY_DEFAULT_RATE);
        r.then_escape = o.then_escape;
        f = rv::make_replay_frontend(std::move(f), std::move(script), r);
    }
    return rv::make_capture_frontend(std::move(f), capture);
}

// What the run left to say, written once the front end has given the
// terminal back.
struct Outcome {
    int code = 0;
    std::string stdout_text;
    std::string stderr_line;
};

Outcome run(rv::Pc& pc)
{
    Outcome out;
    const rv::ProgramStop stop = rv::run_guarded([&] { out.code = rv::run_program(); });
    const bool screen_to_stdout = !pc.frontend->shows_text_on_stdout();
    switch (stop.kind) {
    case rv::StopKind::NONE:
        if (screen_to_stdout) out.stdout_text = rv::text_screen_to_utf8(pc.text);
        break;
    case rv::StopKind::RUNTIME_ERROR:
        out.code = stop.code;
        out.stdout_text = stop.text;  // ends with CR LF, as the run time wrote it
        break;
    case rv::StopKind::PROGRAM_EXIT:
        out.code = stop.code;
        out.stderr_line = stop.text;
        if (rv::report_written() && screen_to_stdout) out.stdout_text = rv::text_screen_to_utf8(pc.text);
        break;
    case rv::StopKind::INTERNAL:
        out.code = stop.code;
        out.stderr_line = stop.text;
        break;
    }
    return out;
}

// --help and --version: their text on standard output, checked.
int print_text(const std::string& text)
{
    std::string error;
    int failed = rv::write_stdout(text, error);
    if (failed == rv::EXIT_BROKEN_PIPE) rv::end_as_broken_pipe();
    if (failed) say(error);
    return failed;
}

// A recording on standard output takes it over: the text meant for it (text
// screens, the report line) goes to standard error instead.
void give_stdout_to_recording()
{
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

// A stop asked for during start-up, before the run could see it, ends the
// program with its code; nothing has been made on disk yet.
void end_if_stopped()
{
    if (const int code = rv::stop_requested(); code >= 0) std::exit(code);
}

}  // namespace

int main(int argc, char** argv)
{
    // First of all, so that a stop has its documented code at any moment.
    rv::install_stop_signals();
    rv::prepare_standard_streams();
    rv::ignore_broken_pipe_signal();
    Options options = parse_options(argc, argv);
    if (options.help) return print_text(USAGE);
    if (options.version) return print_text("roomview " ROOMVIEW_VERSION "\n");
    const FrontendRow& video = choose_video(options);

    std::unique_ptr<rv::KeyRecorder> recorder;
    if (!options.record_path.empty()) {
        recorder = std::make_unique<rv::KeyRecorder>(options.record_path);
        std::string error;
        if (!recorder->open(error)) {
            end_if_stopped();
            usage_error(error);
        }
    }
    end_if_stopped();
    std::unique_ptr<rv::CaptureSession> capture = make_capture_session(options);
    if (video.captures)
        options.frontend.toggle_capture = [&capture](std::string& message) {
            capture->toggle(message);
            return capture->active();
        };
    options.frontend.capturing = !options.capture_path.empty();
    std::string error;
    std::unique_ptr<rv::Frontend> frontend = make_whole_frontend(video, options, *capture, error);
    if (!frontend) {
        end_if_stopped();  // a long script file was being checked
        usage_error(error);
    }
    if (const int code = rv::stop_requested(); code >= 0) {
        frontend->shut_down();
        return code;
    }
    // The capture's and the recording's files are made only now that the run
    // begins.
    if (!options.capture_path.empty() && !capture->start(options.capture_path, error)) {
        frontend->shut_down();
        say("cannot write the capture: " + error);
        return rv::EXIT_OUTPUT_FAILED;
    }
    if (recorder && !recorder->start(error)) {
        frontend->shut_down();
        say("recording not written: " + error);
        return rv::EXIT_OUTPUT_FAILED;
    }
    if (options.record_path == "-") give_stdout_to_recording();

    auto pc = std::make_unique<rv::Pc>();
    pc->frontend = frontend.get();
    pc->observer = recorder.get();
    if (options.heap_kb) pc->heap_limit = size_t(*options.heap_kb) * 1024;
    if (options.xms_kb) rv::xms_set_capacity_kb(*options.xms_kb);
    rv::set_drawing_threads(options.threads);
    rv::pc_attach(pc.get());

    Outcome outcome = run(*pc);
    outcome.stdout_text = frontend->text_for_stdout(outcome.stdout_text);
    if (recorder) recorder->run_ended();
    std::string capture_error;
    const bool captured = capture->finish(capture_error);
    frontend->shut_down();
    rv::pc_attach(nullptr);

    std::string write_error;
    if (int failed = rv::write_stdout(outcome.stdout_text, write_error)) {
        if (outcome.code == 0) outcome.code = failed;
        if (outcome.stderr_line.empty()) outcome.stderr_line = write_error;
    }
    if (!outcome.stderr_line.empty())
        say(outcome.stderr_line);
    if (recorder && recorder->broken_pipe()) outcome.code = rv::EXIT_BROKEN_PIPE;
    if (outcome.code == rv::EXIT_BROKEN_PIPE) rv::end_as_broken_pipe();
    if (!captured) {
        say("cannot write the capture: " + capture_error);
        if (outcome.code == 0) outcome.code = rv::EXIT_OUTPUT_FAILED;
    }
    if (recorder && !recorder->written()) {
        say("recording not written: " + recorder->error());
        if (outcome.code == 0) outcome.code = rv::EXIT_OUTPUT_FAILED;
    }
    return outcome.code;
}
