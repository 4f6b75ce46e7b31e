// controls.cpp - keys typed since the last frame, and the camera steps they make
#include "shell/controls.h"

#include "pc/key_codes.h"
#include "pc/pc.h"

namespace rv {

namespace {

// One row of the control table: the whole key string it answers, and the
// camera variable it moves by one step up or down.
struct ControlRow {
    uint8_t code[2];
    int length;
    Real48 CameraState::*variable;
    extended step;
    bool subtract;
};

// Tested in this order; a key without a character reads as 0 then its scan
// code.
constexpr ControlRow CONTROL_TABLE[] = {
    {{KEY_EXTENDED, SCAN_UP}, 2, &CameraState::pitch, TURN_STEP, true},
    {{KEY_EXTENDED, SCAN_DOWN}, 2, &CameraState::pitch, TURN_STEP, false},
    {{KEY_EXTENDED, SCAN_LEFT}, 2, &CameraState::yaw, TURN_STEP, false},
    {{KEY_EXTENDED, SCAN_RIGHT}, 2, &CameraState::yaw, TURN_STEP, true},
    {{'f', 0}, 1, &CameraState::cam_z, MOVE_STEP, true},
    {{'v', 0}, 1, &CameraState::cam_z, MOVE_STEP, false},
    {{'g', 0}, 1, &CameraState::cam_y, MOVE_STEP, false},
    {{'b', 0}, 1, &CameraState::cam_y, MOVE_STEP, true},
    {{KEY_EXTENDED, SCAN_DELETE}, 2, &CameraState::cam_x, SIDE_STEP, false},
    {{KEY_EXTENDED, SCAN_PAGE_DOWN}, 2, &CameraState::cam_x, SIDE_STEP, true},
};

void take_step(Real48& variable, extended step, bool subtract)
{
    // One operation in the working format, narrowed when stored: the steps
    // do not add up exactly.
    variable = subtract ? N(W(variable) - step) : N(W(variable) + step);
}

}  // namespace

ShortString read_pending_keys()
{
    ShortString keys;
    while (key_available()) {
        uint8_t c = key_read();
        // Past 255 characters the keys are still taken from the buffer.
        if (keys.length < 255) keys.text[keys.length++] = c;
    }
    return keys;
}

void apply_controls(const ShortString& keys, CameraState& cam)
{
    // Every row is tested against the unchanged string; the codes differ, so
    // at most one matches.
    for (const ControlRow& row : CONTROL_TABLE)
        if (keys.equals(row.code, row.length)) take_step(cam.*row.variable, row.step, row.subtract);
}

bool is_escape_alone(const ShortString& keys)
{
    return keys.equals(&KEY_ESCAPE, 1);
}

}  // namespace rv
