#include "platform/process.hpp"

#include <gtest/gtest.h>

namespace quillmar::platform {
namespace {

TEST(RunCapture, CapturesStandardOutputOnlyAndTheExitStatus) {
    const std::vector<std::string> arguments{"-c", "printf 'one\\ntwo'; echo noise >&2; exit 3"};
    const auto run = run_capture("sh", arguments);
    ASSERT_TRUE(run.has_value()) << run.error().message();
    EXPECT_EQ(run->output, "one\ntwo");
    EXPECT_EQ(run->exit_status, 3);

    const auto missing = run_capture("quillmar-no-such-program", {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace quillmar::platform
