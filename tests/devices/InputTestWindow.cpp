#include "InputTestWindow.h"

namespace InputTest {

namespace {

InputTestWindow oShared;

// Opens the window before the first test and closes it after the last.
class SharedWindowEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { oShared.Open(); }
    void TearDown() override { oShared.Close(); }
};

::testing::Environment *const pEnvironment = ::testing::AddGlobalTestEnvironment(new SharedWindowEnvironment);

} // namespace

InputTestWindow &SharedWindow() { return oShared; }

} // namespace InputTest
