#pragma once
// The program's contacts imports: the three readers (the Messenger's
// list, the Skype friends importer over the desktop's null transport, the
// desktop address book) and one import dialog per purpose, owned by the
// main window. It is also the import the search and add-contact dialogs
// start for an address nobody uses (tell-a-friend). UI thread.
#include <memory>

#include "ui/app/ContactImports.h"

namespace Zeq::Ng {

class CZeriDarevoDlg;

std::unique_ptr<IContactImports> MakeContactImportDialogs(CZeriDarevoDlg& window);

} // namespace Zeq::Ng
