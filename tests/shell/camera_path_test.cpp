// The frame benchmark's camera walk and the golden demo that replays it are
// one walk: the committed key script types the walk's keys, frame by frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/key_script.h"
#include "support/room_setup.h"

namespace rv {
namespace {

TEST(CameraPath, TheGoldenDemoTypesTheBenchmarksWalk)
{
    std::vector<KeyLine> lines;
    std::string error;
    ASSERT_TRUE(read_key_script(ROOMVIEW_SOURCE_DIR "/tests/golden/bench_path.keys", lines, error))
        << error;
    const std::vector<ShortString> path = test::camera_path();
    // Line 1 is the help screen's Enter; line k+1 moves the camera after frame
    // k; the walk's last key would only move it after the last frame.
    ASSERT_EQ(lines.size(), path.size());
    EXPECT_TRUE(lines[0].empty());
    for (size_t k = 1; k < lines.size(); ++k) {
        const ShortString& keys = path[k - 1];
        EXPECT_EQ(lines[k], KeyLine(keys.text, keys.text + keys.length)) << "line " << k + 1;
    }
}

}  // namespace
}  // namespace rv
