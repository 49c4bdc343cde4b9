/*
 * Checks the dots CZelvoDlg puts after its wait text, for indexes above and below zero.
 */
#include <gtest/gtest.h>

#include "updater/zelvo_dlg.h"

namespace {

TEST(ZelvoDlg, WaitTextCountsDotsByTheRemainderOfFour) {
    // 7 % 4 is 3, four dots; -1 % 4 stays -1, none.
    const std::vector<std::pair<std::int32_t, std::wstring>> cases = {
        {0, L"Wait."}, {5, L"Wait.."}, {10, L"Wait..."}, {7, L"Wait...."}, {1799, L"Wait...."},
        {-1, L"Wait"}, {-2, L"Wait"},  {-3, L"Wait"},    {-4, L"Wait."},
    };
    for (const auto& [index, text] : cases) {
        SCOPED_TRACE(index);
        EXPECT_EQ(CZelvoDlg::WaitText(index), text);
    }
}

}  // namespace
