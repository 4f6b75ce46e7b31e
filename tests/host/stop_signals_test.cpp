// stop_signals_test.cpp - each stop signal asks the PC for its exit code
#include <gtest/gtest.h>

#include <csignal>
#include <utility>

#include "host/stop_signals.h"
#include "pc/pc.h"

namespace rv {
namespace {

TEST(StopSignals, EachRequestsItsExitCode)
{
    install_stop_signals();
    const std::pair<int, int> cases[] = {{SIGINT, 255}, {SIGTERM, 128 + SIGTERM}, {SIGHUP, 128 + SIGHUP}};
    for (auto [signal_number, code] : cases) {
        clear_stop_request();
        std::raise(signal_number);
        EXPECT_EQ(stop_requested(), code) << "signal " << signal_number;
    }
    clear_stop_request();
    for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
}

// As under nohup: the ignored signal is not taken over, the others are.
TEST(StopSignals, AnIgnoredSignalStaysIgnored)
{
    std::signal(SIGHUP, SIG_IGN);
    install_stop_signals();
    clear_stop_request();
    std::raise(SIGHUP);  // would end the test binary if it were back to its default
    EXPECT_EQ(stop_requested(), -1);
    std::raise(SIGTERM);
    EXPECT_EQ(stop_requested(), 128 + SIGTERM);
    clear_stop_request();
    for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
}

}  // namespace
}  // namespace rv
