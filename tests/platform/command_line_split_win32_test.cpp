#include <windows.h>
// shellapi.h needs the types that windows.h declares first.
#include <shellapi.h>

#include <gtest/gtest.h>

#include "platform/command_line.h"
#include "split_cases.h"

namespace {

// The stand-in is only worth having while it agrees with the system's own splitting.
TEST(SplitCommandLine, AgreesWithCommandLineToArgvW) {
    for (const auto* cases : split_cases::kAll) {
        for (const split_cases::SplitCase& c : *cases) {
            SCOPED_TRACE(testing::PrintToString(c.line));
            int count = 0;
            LPWSTR* vector = CommandLineToArgvW(c.line.c_str(), &count);
            ASSERT_NE(vector, nullptr);
            const split_cases::Arguments windows(vector, vector + count);
            LocalFree(vector);
            EXPECT_EQ(platform::SplitCommandLine(c.line), windows);
        }
    }
}

}  // namespace
