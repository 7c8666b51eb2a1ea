// Where the system grants no real-time scheduling (an ordinary desktop user),
// the program streams all the same, at ordinary priority. The test takes the
// right away from its own process first, root or not.

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "live_harness.h"

namespace brimvale::live {
namespace {

using namespace std::chrono_literals;

void giveUpRealtimeRights() {
    const rlimit none{0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_RTPRIO, &none), 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
    constexpr auto kSysNice = 1u << CAP_SYS_NICE;
    data[0].effective &= ~kSysNice;
    data[0].permitted &= ~kSysNice;
    data[0].inheritable &= ~kSysNice;
    ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
    sched_param param{};
    param.sched_priority = 1;
    ASSERT_NE(sched_setscheduler(0, SCHED_FIFO, &param), 0) << "real-time scheduling still allowed";
}

TEST(LiveWithoutRealtime, StreamsAtOrdinaryPriority) {
    giveUpRealtimeRights();
    auto program = std::make_unique<LiveProgram>();
    ASSERT_EQ(program->start(), "");
    constexpr int kOneSecondOfBlocks = kBlocksPerSecond;
    EXPECT_TRUE(program->waitForEvents(kOneSecondOfBlocks, 5s)) << describe(program->counters());
    EXPECT_FALSE(program->counters().eventThreadRealtime.load());
    program->stop();
    EXPECT_FALSE(program->running());
}

}  // namespace
}  // namespace brimvale::live
