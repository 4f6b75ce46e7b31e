// program_stop.cpp - the stops out of a step of the program, each caught once
#include "shell/program_stop.h"

#include <exception>

#include "pc/pc.h"
#include "scene/real48.h"
#include "shell/program.h"

namespace rv {

ProgramStop run_guarded(const std::function<void()>& step)
{
    ProgramStop stop;
    try {
        step();
        return stop;
    } catch (const RuntimeError& e) {
        char line[40];
        format_runtime_error(e, line);
        stop = ProgramStop{StopKind::RUNTIME_ERROR, e.code, line};
    } catch (const ProgramExit& e) {
        stop = ProgramStop{StopKind::PROGRAM_EXIT, e.code, e.message};
    } catch (const std::exception& e) {
        stop = ProgramStop{StopKind::INTERNAL, EXIT_INTERNAL, e.what()};
    }
    release_program_resources();
    return stop;
}

}  // namespace rv
