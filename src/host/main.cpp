// main.cpp - the command line, the front end and the run
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "host/frontends.h"
#include "host/key_recorder.h"
#include "pc/pc.h"
#include "pc/xms.h"
#include "scene/real48.h"
#include "shell/program.h"

namespace {

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_OUTPUT_FAILED = 4;
constexpr int EXIT_INTERNAL = 1;

const char USAGE[] =
    "usage: roomview [OPTION]...\n"
    "  --video=auto|sdl|tty|none  where to show it (auto: window, else terminal; none with --keys or --dump)\n"
    "  --keys=FILE                key script for --video=none, one line per keyboard read ('-': stdin)\n"
    "  --dump=DIR                 with --video=none, save every frame as DIR/frame-NNNNNN.png\n"
    "  --record=FILE              write the keys read as a key script that --keys replays\n"
    "  --vsync                    in the window, show frames at the display's refresh\n"
    "  --scale=sharp|integer|nearest  window: fill 4:3 crisply (default), whole\n"
    "                             multiples only, or repeated pixels all the way\n"
    "  --fullscreen               window: start fullscreen (F11, Alt+Enter toggle)\n"
    "  --window=WxH               window: its first size in pixels (default 960x720)\n"
    "  --xms-kb=N                 extended memory of the emulated PC in KB (the depth buffer asks 38401)\n"
    "  --heap-kb=N                conventional memory left to the program in KB (default 640)\n"
    "  --help                     this text\n"
    "  --version                  the version of roomview\n"
    "exit codes: 0 done, 2 bad command line or key script, 3 no extended memory,\n"
    "  4 a frame or the recording could not be written, 200/203/205/207 run-time error,\n"
    "  255 interrupted (SIGINT) or no coprocessor, 128+N signal N\n";

enum class Video { AUTO, SDL, TTY, NONE };

struct Options {
    Video video = Video::AUTO;
    rv::FrontendOptions frontend;
    std::string record_path;
    std::optional<uint32_t> xms_kb;
    std::optional<uint32_t> heap_kb;
    bool help = false;
    bool version = false;
};

[[noreturn]] void usage_error(const std::string& message)
{
    std::fprintf(stderr, "roomview: %s\n", message.c_str());
    std::exit(EXIT_USAGE);
}

uint32_t parse_kb(const char* option, const char* text, uint32_t most)
{
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (*text < '0' || *text > '9' || *end != '\0' || v > most)
        usage_error(std::string("--") + option + ": expected a whole number of KB from 0 to " +
                    std::to_string(most) + ", not '" + text + "'");
    return uint32_t(v);
}

bool has_empty_value(int argc, char** argv, const std::string& option)
{
    for (int i = 1; i < argc; ++i)
        if (argv[i] == option) return true;
    return false;
}

Video parse_video(const char* text)
{
    std::string v = text;
    if (v == "auto") return Video::AUTO;
    if (v == "sdl") return Video::SDL;
    if (v == "tty") return Video::TTY;
    if (v == "none") return Video::NONE;
    usage_error("--video: expected auto, sdl, tty or none, not '" + v + "'");
}

rv::WindowScale parse_scale(const char* text)
{
    std::string v = text;
    if (v == "sharp") return rv::WindowScale::SHARP;
    if (v == "integer") return rv::WindowScale::INTEGER;
    if (v == "nearest") return rv::WindowScale::NEAREST;
    usage_error("--scale: expected sharp, integer or nearest, not '" + v + "'");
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
        usage_error(std::string("--window: expected WIDTHxHEIGHT from 320x240 to 16384x16384, not '") + text + "'");
    f.window_width = int(w);
    f.window_height = int(h);
}

Options parse_options(int argc, char** argv)
{
    enum { VIDEO = 1, KEYS, DUMP, RECORD, VSYNC, XMS_KB, HEAP_KB, HELP, VERSION, SCALE, FULLSCREEN, WINDOW };
    static const option LONG_OPTIONS[] = {
        {"video", required_argument, nullptr, VIDEO},  {"keys", required_argument, nullptr, KEYS},
        {"dump", required_argument, nullptr, DUMP},    {"record", required_argument, nullptr, RECORD},
        {"vsync", no_argument, nullptr, VSYNC},        {"xms-kb", required_argument, nullptr, XMS_KB},
        {"heap-kb", required_argument, nullptr, HEAP_KB}, {"help", no_argument, nullptr, HELP},
        {"version", no_argument, nullptr, VERSION},
        {"scale", required_argument, nullptr, SCALE},  {"fullscreen", no_argument, nullptr, FULLSCREEN},
        {"window", required_argument, nullptr, WINDOW},
        {nullptr, 0, nullptr, 0},
    };
    Options o;
    opterr = 0;
    for (;;) {
        int c = getopt_long(argc, argv, ":", LONG_OPTIONS, nullptr);
        if (c == -1) break;
        const char* arg = optarg;
        switch (c) {
        case VIDEO: o.video = parse_video(arg); break;
        case KEYS: o.frontend.keys_path = arg; break;
        case DUMP: o.frontend.dump_dir = arg; break;
        case RECORD: o.record_path = arg; break;
        case VSYNC: o.frontend.vsync = true; break;
        case XMS_KB: o.xms_kb = parse_kb("xms-kb", arg, 4u * 1024 * 1024); break;
        case HEAP_KB: o.heap_kb = parse_kb("heap-kb", arg, 1024 * 1024); break;
        case HELP: o.help = true; break;
        case VERSION: o.version = true; break;
        case SCALE: o.frontend.scale = parse_scale(arg); break;
        case FULLSCREEN: o.frontend.fullscreen = true; break;
        case WINDOW: parse_window_size(arg, o.frontend); break;
        case ':': usage_error(std::string("option '") + argv[optind - 1] + "' needs a value (--help)");
        default: usage_error(std::string("unknown option '") + argv[optind - 1] + "' (--help)");
        }
    }
    if (o.frontend.keys_path.empty() && has_empty_value(argc, argv, "--keys="))
        usage_error("--keys needs a file name ('-' for standard input)");
    if (o.frontend.dump_dir.empty() && has_empty_value(argc, argv, "--dump="))
        usage_error("--dump needs a folder name");
    if (o.record_path.empty() && has_empty_value(argc, argv, "--record="))
        usage_error("--record needs a file name");
    if (optind < argc) usage_error(std::string("unexpected argument '") + argv[optind] + "' (--help)");
    return o;
}

Video choose_video(const Options& o)
{
    bool scripted = !o.frontend.keys_path.empty() || !o.frontend.dump_dir.empty();
    if (o.video != Video::AUTO) {
        if (scripted && o.video != Video::NONE)
            usage_error("--keys and --dump work only with --video=none");
        return o.video;
    }
    if (scripted) return Video::NONE;
    std::string no_window;
#ifdef ROOMVIEW_HAVE_SDL
    if (rv::sdl_display_available(no_window)) return Video::SDL;
#endif
    std::string no_terminal;
    if (rv::tty_available(no_terminal)) {
        // A display was named but does not answer: say why there is no window.
        if (!no_window.empty()) std::fprintf(stderr, "roomview: %s; drawing in the terminal\n", no_window.c_str());
        return Video::TTY;
    }
    usage_error((no_window.empty() ? std::string("no display for a window") : no_window) + " and " +
                no_terminal + "; run headless with --video=none --keys=FILE");
}

std::unique_ptr<rv::Frontend> make_frontend(Video video, const rv::FrontendOptions& options,
                                            std::string& error)
{
    std::unique_ptr<rv::Frontend> f;
    switch (video) {
    case Video::SDL:
#ifdef ROOMVIEW_HAVE_SDL
        f = rv::make_sdl_frontend(options, error);
#else
        error = "this build has no window front end (--video=tty or none)";
#endif
        break;
    case Video::TTY: f = rv::make_tty_frontend(options, error); break;
    default: f = rv::make_headless_frontend(options, error); break;
    }
    return f;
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
    try {
        out.code = rv::run_program();
        if (!pc.frontend->shows_text_on_stdout()) out.stdout_text = rv::text_screen_to_utf8(pc.text);
    } catch (const rv::RuntimeError& e) {
        rv::release_program_resources();
        char line[40];
        rv::format_runtime_error(e, line);
        out.code = e.code;
        out.stdout_text = line;  // ends with CR LF, as the run time wrote it
    } catch (const rv::ProgramExit& e) {
        rv::release_program_resources();
        out.code = e.code;
        out.stderr_line = e.message;
        if (rv::report_written() && !pc.frontend->shows_text_on_stdout())
            out.stdout_text = rv::text_screen_to_utf8(pc.text);
    } catch (const std::exception& e) {
        rv::release_program_resources();
        out.code = EXIT_INTERNAL;
        out.stderr_line = e.what();
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options = parse_options(argc, argv);
    if (options.help) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (options.version) {
        std::fputs("roomview " ROOMVIEW_VERSION "\n", stdout);
        return 0;
    }
    Video video = choose_video(options);

    std::unique_ptr<rv::KeyRecorder> recorder;
    if (!options.record_path.empty()) {
        recorder = std::make_unique<rv::KeyRecorder>(options.record_path);
        std::string error;
        if (!recorder->open(error)) {
            recorder.reset();
            usage_error(error);
        }
    }
    std::string error;
    std::unique_ptr<rv::Frontend> frontend = make_frontend(video, options.frontend, error);
    if (!frontend) {
        recorder.reset();  // takes its temporary file away
        usage_error(error);
    }

    auto pc = std::make_unique<rv::Pc>();
    pc->frontend = frontend.get();
    pc->observer = recorder.get();
    if (options.heap_kb) pc->heap_limit = size_t(*options.heap_kb) * 1024;
    if (options.xms_kb) rv::xms_set_capacity_kb(*options.xms_kb);
    rv::pc_attach(pc.get());
    rv::install_stop_signals();

    Outcome outcome = run(*pc);
    outcome.stdout_text = frontend->text_for_stdout(outcome.stdout_text);
    if (recorder) recorder->run_ended();
    frontend->shut_down();
    rv::pc_attach(nullptr);

    std::fwrite(outcome.stdout_text.data(), 1, outcome.stdout_text.size(), stdout);
    std::fflush(stdout);
    if (!outcome.stderr_line.empty()) std::fprintf(stderr, "roomview: %s\n", outcome.stderr_line.c_str());
    if (recorder && !recorder->written()) {
        std::fprintf(stderr, "roomview: recording not written: %s\n", recorder->error().c_str());
        if (outcome.code == 0) outcome.code = EXIT_OUTPUT_FAILED;
    }
    return outcome.code;
}
