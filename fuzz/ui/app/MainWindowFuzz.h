#pragma once
// What a main-window target sets up before it makes its window: the XDG
// folders in a temporary folder, the English strings, the client's resources
// and skin, its command line, alice logged on, and recording links. The
// target holds the window itself, after whatever else the window uses, so
// that the window goes first.
#include <string>
#include <vector>

#include "client/kernel/CommandLine.h"
#include "client/kernel/TranslatedStrings.h"
#include "platform/TestFolder.h"
#include "resources/ClientResources.h"
#include "ui/app/MainWindowLinksTesting.h"
#include "ui/skin/SkinDocument.h"

struct TMainWindowFuzz
{
    explicit TMainWindowFuzz(std::vector<std::string> commandLine)
    {
        folder.UseForXdgFolders();
        Zeq::Ng::InstallStringTable(Zeq::Ng::GetEnglishStringTable());
        Zeq::Resources::InstallClientResources();
        Zeq::Ng::SkinDocument::GetInstance().Load();
        Zeq::Ng::SetCommandLine(std::move(commandLine));
        links.kernelUi.sLoggedOnUser = "alice";
    }
    Zeq::Platform::CTestFolder folder;
    std::vector<std::string> log;
    Zeq::Ng::CMemoryProfile profile;
    Zeq::Ng::CRecordingMainWindowLinks links {log};
};
