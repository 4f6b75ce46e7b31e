// program_state.cpp - the program state's storage
#include "scene/program_state.h"

namespace rv {

ViewState view;
SceneTables scene_tables;
FrameTarget frame_target;

}  // namespace rv
