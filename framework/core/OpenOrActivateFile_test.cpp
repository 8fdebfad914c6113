/*
 * Checks which paths reach the desktop's opener and in what form. The fixture puts a fake xdg-open
 * in front of the real one, and a named pipe carries its arguments back to the test. Each
 * successful open must be followed by ReadArguments, which also makes the test wait for the
 * started script.
 */
#include "framework/core/OpenOrActivateFile.h"

#include "framework/core/LogTraceTesting.h"
#include "framework/core/ZeqBase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zeq::Ng {
namespace {

class OpenOrActivateFileTest : public LogTrace::LogTraceTest
{
protected:
    void SetUp() override
    {
        LogTraceTest::SetUp();
        // A fake desktop opener, first on PATH, that writes its arguments
        // one per line into a pipe the test reads.
        const std::string sBin = folder / "bin";
        ASSERT_EQ(mkdir(sBin.c_str(), 0700), 0);
        sPipe = folder / "arguments";
        // With a pipe instead of a plain file the reader blocks until the script writes, so no
        // polling or sleeping is needed.
        ASSERT_EQ(mkfifo(sPipe.c_str(), 0600), 0);
        const std::string sScript = sBin + "/xdg-open";
        FILE* pFile = std::fopen(sScript.c_str(), "w");
        ASSERT_NE(pFile, nullptr);
        // The script prints the argument count first, so a path split at its spaces would show a
        // number other than 1.
        std::fprintf(pFile, "#!/bin/sh\nprintf '%%s\\n' \"$#\" \"$@\" > '%s'\n", sPipe.c_str());
        std::fclose(pFile);
        ASSERT_EQ(chmod(sScript.c_str(), 0700), 0);
        const char* pszPath = std::getenv("PATH");
        sOldPath = pszPath != nullptr ? pszPath : "";
        setenv("PATH", (sBin + ":" + sOldPath).c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", sOldPath.c_str(), 1);
        LogTraceTest::TearDown();
    }

    // What the fake opener was given; waits until it has written.
    std::string ReadArguments()
    {
        // Blocks until the script opens its end, so callers first assert that the opener was
        // started. The loop ends when the script closes the pipe.
        const int iFd = open(sPipe.c_str(), O_RDONLY | O_CLOEXEC);
        std::string sText;
        char acBuffer[512];
        for (ssize_t n; (n = read(iFd, acBuffer, sizeof acBuffer)) > 0;) {
            sText.append(acBuffer, static_cast<size_t>(n));
        }
        close(iFd);
        return sText;
    }

    std::string sPipe;
    std::string sOldPath;
};

TEST_F(OpenOrActivateFileTest, OpensTheOwnLogFileAsOneArgument)
{
    const std::string sLog = LogTrace::CLog::GetInstance().GetFilePath();
    ASSERT_EQ(sLog, folder / "App[0].log");
    ASSERT_TRUE(OpenOrActivateFile(sLog));
    EXPECT_EQ(ReadArguments(), "1\n" + sLog + "\n");

    // The space and semicolon show that no shell interprets the path on its way to the opener.
    CZeqBase::GetInstance().SetTraceFileName(folder / "my trace; rm -rf x.trc");
    ASSERT_TRUE(OpenOrActivateFile(folder / "my trace; rm -rf x.trc"));
    EXPECT_EQ(ReadArguments(), "1\n" + (folder / "my trace; rm -rf x.trc") + "\n");
}

TEST_F(OpenOrActivateFileTest, TheWritersShowTheirOwnFiles)
{
    ASSERT_TRUE(LogTrace::CLog::GetInstance().ShowFile());
    EXPECT_EQ(ReadArguments(), "1\n" + (folder / "App[0].log") + "\n");
    ASSERT_TRUE(LogTrace::CTrace::GetInstance().ShowFile());
    EXPECT_EQ(ReadArguments(), "1\n" + LogTrace::CTrace::GetInstance().GetFilePath() + "\n");
}

TEST_F(OpenOrActivateFileTest, RefusesOtherFiles)
{
    // An unrelated absolute file, the log's bare name, an empty path, and a path that merely
    // begins with the log's path.
    for (const std::string& sPath :
        {std::string("/etc/passwd"), std::string("App[0].log"), std::string(), folder / "App[0].log.other"}) {
        EXPECT_FALSE(OpenOrActivateFile(sPath)) << sPath;
    }
}

} // namespace
} // namespace Zeq::Ng
