// controls_test.cpp - reading the frame's keys and the camera steps they make
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "shell/controls.h"
#include "support/real48_bytes.h"
#include "support/extended_helpers.h"

namespace rv {

using test::decimal;
using test::make_extended;
using test::scaled;
using test::abs_of;
namespace {

using test::bytes;
using test::hex;



// Checks both halves of the key controls: draining the attached machine's keyboard into a
// ShortString, and turning such a string into a camera step. The ControlsTest fixture attaches a
// Pc, types codes into its keyboard and reads them back through read_pending_keys. The
// ControlSteps tests need no machine: they build the string directly from a list of codes, hand it
// to apply_controls with a zeroed camera, and compare the stored Real48 values byte for byte. The
// list is copied without a length check, so it must fit in a ShortString.
ShortString keys(std::vector<uint8_t> v)
{
    ShortString s;
    for (uint8_t c : v) s.text[s.length++] = c;
    return s;
}

// GoogleTest builds a new fixture for each test, so keys left in one test's keyboard cannot reach
// the next.
class ControlsTest : public ::testing::Test {
protected:
    std::unique_ptr<Pc> pc = std::make_unique<Pc>();
    // read_pending_keys takes no argument and works on the attached machine, so this must come
    // before any read.
    void SetUp() override { pc_attach(pc.get()); }
    // Runs before the fixture's destructor frees pc, so no pointer to a dead machine stays
    // attached.
    void TearDown() override { pc_attach(nullptr); }

    void type(const std::vector<uint8_t>& v)
    {
        // A refused key fails here instead of showing up later as a missing character.
        for (uint8_t c : v) ASSERT_TRUE(pc->keyboard.push(c));
    }
};

// ---- reading the keys ----

TEST_F(ControlsTest, NothingTypedGivesTheEmptyString)
{
    EXPECT_EQ(read_pending_keys().length, 0);
}

TEST_F(ControlsTest, ReadsEverythingInTheOrderTyped)
{
    type({'f', 0, 75, 'x', 27, 0, 81});
    ShortString s = read_pending_keys();
    const uint8_t typed[] = {'f', 0, 75, 'x', 27, 0, 81};
    // The length is passed because zero codes are part of the data: an extended key is a 0
    // followed by a second code.
    EXPECT_TRUE(s.equals(typed, 7));
    EXPECT_TRUE(pc->keyboard.empty());
    EXPECT_EQ(read_pending_keys().length, 0);  // the keys are gone
}

TEST_F(ControlsTest, KeepsAtMost255CharactersButEmptiesTheBuffer)
{
    std::vector<uint8_t> typed;
    // The codes wrap after 255, so keys 256 to 299 are 0 to 43 again; the 255 kept must be 0 to
    // 254.
    for (int i = 0; i < 300; ++i) typed.push_back(uint8_t(i));
    type(typed);
    ShortString s = read_pending_keys();
    ASSERT_EQ(s.length, 255);
    for (int i = 0; i < 255; ++i) ASSERT_EQ(s.text[i], uint8_t(i)) << i;
    EXPECT_TRUE(pc->keyboard.empty());
    EXPECT_EQ(read_pending_keys().length, 0);
}

// ---- the steps ----

TEST(ControlSteps, StepConstantsAreTheNearestWorkingValues)
{
    EXPECT_EQ(MOVE_STEP, decimal(2, 1));
    EXPECT_EQ(TURN_STEP, decimal(8726646259971647885, 20));
    EXPECT_EQ(SIDE_STEP, 0.5);
    // 36 turns make pi to within the rounding of the product; pi's nearest
    // working value from its bits (C90FDAA2 2168C234 C4..., rounded up).
    const extended pi = make_extended(false, 1, 0xC90FDAA22168C235);
    // With a 64-bit significand, neighbouring values near pi lie 2^-62 apart, so this allows two
    // such gaps.
    EXPECT_LE(abs_of(TURN_STEP * 36 - pi), scaled(1.0, -61));
}

Real48 CameraState::*const ALL_VARIABLES[] = {&CameraState::pitch, &CameraState::yaw,
                                               &CameraState::cam_x, &CameraState::cam_y,
                                               &CameraState::cam_z};

struct StepCase {
    const char* name;
    std::vector<uint8_t> keys;
    Real48 CameraState::*variable;
    Real48 after_one;  // the value stored after one step from 0
};

TEST(ControlSteps, EachKeyMovesItsOwnVariableOneStep)
{
    // Starting from 0, one step stores the constant itself rounded to Real48. Each minus value
    // differs from its partner only in the top bit of the last byte, the sign: 0x32 becomes 0xB2.
    const Real48 turn = bytes({0x7D, 0x3A, 0x57, 0xC2, 0xB8, 0x32});
    const Real48 minus_turn = bytes({0x7D, 0x3A, 0x57, 0xC2, 0xB8, 0xB2});
    const Real48 move = bytes({0x7E, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C});
    const Real48 minus_move = bytes({0x7E, 0xCD, 0xCC, 0xCC, 0xCC, 0xCC});
    const Real48 side = bytes({0x80, 0, 0, 0, 0, 0});
    const Real48 minus_side = bytes({0x80, 0, 0, 0, 0, 0x80});
    const StepCase cases[] = {
        {"up", {0, 72}, &CameraState::pitch, minus_turn},
        {"down", {0, 80}, &CameraState::pitch, turn},
        {"left", {0, 75}, &CameraState::yaw, turn},
        {"right", {0, 77}, &CameraState::yaw, minus_turn},
        {"f", {'f'}, &CameraState::cam_z, minus_move},
        {"v", {'v'}, &CameraState::cam_z, move},
        {"g", {'g'}, &CameraState::cam_y, move},
        {"b", {'b'}, &CameraState::cam_y, minus_move},
        {"delete", {0, 83}, &CameraState::cam_x, side},
        {"page down", {0, 81}, &CameraState::cam_x, minus_side},
    };
    for (const StepCase& c : cases) {
        // A fresh camera for each key keeps earlier steps out of the comparison.
        CameraState cam{};
        apply_controls(keys(c.keys), cam);
        for (auto v : ALL_VARIABLES) {
            if (v == c.variable)
                EXPECT_EQ(hex(cam.*v), hex(c.after_one)) << c.name;
            else
                EXPECT_EQ(hex(cam.*v), hex(Real48{})) << c.name << " moved another variable";
        }
    }
}

TEST(ControlSteps, StepsRoundWhenStoredSoTheyDoNotAddUpExactly)
{
    CameraState cam{};
    // The codes go in one call at a time, since a single string holding two of them would match
    // nothing.
    for (int i = 0; i < 10; ++i) apply_controls(keys({'f'}), cam);
    // -2 - 2^-38: each of the ten stores rounds.
    EXPECT_EQ(hex(cam.cam_z), hex(bytes({0x82, 0x01, 0, 0, 0, 0x80})));
    // The tolerance is far smaller than the drift of about 3.6e-12, so an exact -2 would fail.
    EXPECT_NEAR(double(W(cam.cam_z)), -2.000000000003638, 1e-15);

    cam = CameraState{};
    for (int i = 0; i < 72; ++i) apply_controls(keys({0, 72}), cam);
    // Never wrapped: close to -2 pi.
    EXPECT_EQ(hex(cam.pitch), hex(bytes({0x83, 0x26, 0xA2, 0xDA, 0x0F, 0xC9})));
    // The sum lies about 3.3e-11 beyond -2 pi, so this tolerance also rejects an exact full turn.
    EXPECT_NEAR(double(W(cam.pitch)), -6.283185307213, 1e-12);
}

// The whole string is compared with each code, not searched or split, so two keys read in the same
// frame cancel the step instead of making two.
TEST(ControlSteps, OnlyAStringThatIsExactlyOneCodeMatches)
{
    const std::vector<uint8_t> nothing[] = {
        {},                 // no key
        {0, 75, 'f'},       // left arrow and f together
        {'f', 'f'},         // two repeats in one slow frame
        {0, 72, 0, 72},
        {'F'}, {'V'}, {'G'}, {'B'},  // capitals
        {72}, {0},          // half an extended key
        {0, 'f'},           // f is not an extended key
        {27},               // Escape moves nothing
        {27, 'f'},
        {'a'}, {' '}, {13},
    };
    for (const auto& k : nothing) {
        CameraState cam{};
        apply_controls(keys(k), cam);
        for (auto v : ALL_VARIABLES)
            EXPECT_EQ(hex(cam.*v), hex(Real48{})) << "keys of length " << k.size();
    }
}

TEST(ControlSteps, EscapeCountsOnlyWhenAlone)
{
    EXPECT_TRUE(is_escape_alone(keys({27})));
    // {0, 27} is here because a 27 after a 0 is the second half of an extended key, not Escape.
    const std::vector<uint8_t> not_alone[] = {{}, {27, 27}, {27, 'f'}, {'f', 27}, {0, 27},
                                             {0, 1}, {'e'}};
    for (const auto& k : not_alone) EXPECT_FALSE(is_escape_alone(keys(k))) << k.size();
}

}  // namespace
}  // namespace rv
