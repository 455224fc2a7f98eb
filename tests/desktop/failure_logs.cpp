// On the first failure of a test, keeps the scratch directories that exist at that moment (the X
// server's log, the compositor's, the programs' standard output and error) and names them, so
// that a failure seen once on a busy machine leaves something to read.
#include "desktop.h"

#include <gtest/gtest.h>

#include <iostream>

namespace {

class KeepFailureLogs : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { named = false; }
    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (!result.failed() || named)
            return;
        named = true;
        for (const std::string& path : ScratchDirectory::keepLive())
            std::cout << "[   LOGS   ] kept " << path << std::endl;
    }
    bool named = false;
};

[[maybe_unused]] const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new KeepFailureLogs);
    return true;
}();

} // namespace
