// The main of every unit-test program. For the whole run the XDG folders
// point into a temporary folder of the process, so neither a test nor the
// code it drives (a log line, a stored setting) reaches the user's real
// folders. Tests that look at those folders still set their own.
#include <gmock/gmock.h>

#include "platform/TestFolder.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    const Zeq::Platform::CTestFolder folder;
    folder.UseForXdgFolders();
    return RUN_ALL_TESTS();
}
