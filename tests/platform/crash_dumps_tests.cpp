// A crash dump of 182 MB held the decrypted API key five times.
#include <gtest/gtest.h>

#include "platform/crash_dumps.h"

#ifndef _WIN32
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace kelvora::platform {
namespace {

// In a child, so that this test process keeps its own settings. Its exit status carries one bit
// per finding.
TEST(CrashDumps, StartedProgramWritesNoCoreAndIsNotDumpable) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As a shell would leave them: core files allowed.
        const struct rlimit allowed = {RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_CORE, &allowed);
        prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        keep_out_of_crash_dumps();
        int findings = 0;
        if (prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) findings |= 1;
        struct rlimit core {};
        if (getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0) findings |= 2;
        if (core.rlim_max != 0) findings |= 4;
        // What other programs read about it.
        std::ifstream limits("/proc/self/limits");
        std::string line;
        bool listed = false;
        while (std::getline(limits, line))
            if (line.rfind("Max core file size", 0) == 0)
                listed = line.find(" 0 ") != std::string::npos &&
                         line.find("unlimited") == std::string::npos;
        if (!listed) findings |= 8;
        _exit(findings);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int findings = WEXITSTATUS(status);
    EXPECT_FALSE(findings & 1) << "still dumpable";
    EXPECT_FALSE(findings & 2) << "core files still allowed";
    EXPECT_FALSE(findings & 4) << "the hard limit still lets them be allowed again";
    EXPECT_FALSE(findings & 8) << "/proc/self/limits still shows a core size";
}

}  // namespace
}  // namespace kelvora::platform
#else
#include <windows.h>

namespace kelvora::platform {
namespace {

TEST(CrashDumps, NoFaultDialogAfterStart) {
    SetErrorMode(0);
    keep_out_of_crash_dumps();
    EXPECT_TRUE(GetErrorMode() & SEM_NOGPFAULTERRORBOX);
}

}  // namespace
}  // namespace kelvora::platform
#endif
