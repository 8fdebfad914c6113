/*
 * Loads the reader module with dlopen, has its entry point fill a result, logs a failure and cuts
 * the values it got. A module or entry point that cannot be resolved becomes a Failed result with
 * an error text. The factory without arguments builds the module's path and passes it to the other
 * one, which creates the source.
 */
#include "ui/import/EdsAddressBookSource.h"

#include <dlfcn.h>

#include "framework/core/ZeqBase.h"
#include "platform/TextCodec.h"
#include "ui/import/ImportRecords.h"
#include "util/FileVersion.h"

namespace Zeq::Ng {

namespace {

void Cap(std::string& sValue)
{
    // Only the prefix's length is used: the string is shortened in place.
    sValue.resize(Platform::Utf8Prefix(sValue, kMaxImportValueBytes).size());
}

class CEdsAddressBookSource final : public IAddressBookSource
{
public:
    explicit CEdsAddressBookSource(std::string sModulePath)
        : m_sModulePath(std::move(sModulePath))
    {
    }

    TAddressBookRead Read(std::stop_token stop) override
    {
        TAddressBookRead read;
        // Stays in the log line when the entry point is never reached.
        std::string sStep = "loading the reader";
        // Never by bare name: the loader's search path is not the program's.
        // Loaded once and never closed; a later dlopen finds it loaded.
        void* pModule = m_sModulePath.starts_with('/')
            ? ::dlopen(m_sModulePath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)
            : nullptr;
        const auto pfnRead = pModule != nullptr
            ? reinterpret_cast<TEdsReaderEntry>(::dlsym(pModule, kEdsReaderEntry))
            : nullptr;
        if (pfnRead == nullptr) {
            read.eStatus = EAddressBookStatus::Failed;
            // Asked only after a dlopen: for a refused path it could return an older, unrelated
            // error of this thread.
            const char* pszError = m_sModulePath.starts_with('/') ? ::dlerror() : nullptr;
            read.sError = pszError != nullptr ? pszError : "no reader at \"" + m_sModulePath + "\"";
        } else {
            pfnRead(stop, read, sStep);
        }
        // A stopped read is no failure and is not logged.
        if (read.eStatus != EAddressBookStatus::Read && read.eStatus != EAddressBookStatus::Stopped)
            CZeqBase::GetInstance().Log("Address book: %s failed: %s", sStep.c_str(), read.sError.c_str());
        // Done for every status, so contacts gathered before a stop or failure are cut too.
        for (TAddressBookContact& contact : read.contacts)
            CapAddressBookContact(contact);
        return read;
    }

private:
    const std::string m_sModulePath;
};

} // namespace

std::shared_ptr<IAddressBookSource> MakeEdsAddressBookSource()
{
    const std::string sProgram = GetOwnExecutablePath();
    // "/opt/app/client" gives "/opt/app/" before the module's name. Without a slash, npos + 1
    // wraps to 0 and the bare name is left, which Read refuses.
    return MakeEdsAddressBookSource(sProgram.substr(0, sProgram.rfind('/') + 1) + kEdsReaderModule);
}

std::shared_ptr<IAddressBookSource> MakeEdsAddressBookSource(const std::string& sModulePath)
{
    return std::make_shared<CEdsAddressBookSource>(sModulePath);
}

void CapAddressBookContact(TAddressBookContact& contact)
{
    for (std::string* pValue : {&contact.sFirstName, &contact.sMiddleName, &contact.sLastName, &contact.sCompanyName,
             &contact.sFullName, &contact.sEmail})
        Cap(*pValue);
    for (std::string& sPhone : contact.phones)
        Cap(sPhone);
}

} // namespace Zeq::Ng
