#include "ui/import/ContactsFile.h"

#include "client/kernel/TranslatedStrings.h"
#include "client/stores/ContactFileCodec.h"
#include "client/stores/TextFileLines.h"
#include "framework/core/FrameworkLock.h"
#include "platform/Files.h"
#include "platform/TextCodec.h"
#include "platform/filetypes/FileTypes.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace Zeq::Ng {
namespace {

constexpr uint32_t IDS_FAILED_OPENING_FILE = 336;
constexpr const char* kFileCorrupt = "File corrupt";
constexpr size_t kMaxReasonBytes = 1024;
constexpr const char* kTooLongText = "Left out, as a name or number is too long for the service: %s";
constexpr size_t kTooLongNamesShown = 10;
constexpr size_t kShownNameBytes = 60;

constexpr const char* kFileHeader = "<?xml version=\"1.0\"?>\r\n"
                                    "<voip>\r\n"
                                    "  <service name=\"Voip Service\">\r\n"
                                    "    <contactlist>\r\n";
constexpr const char* kFileFooter = "    </contactlist>\r\n"
                                    "  </service>\r\n"
                                    "</voip>\r\n";

// Made for each registration, never a static: the registering thread may
// still read it while a process that exits early destroys its statics.
Platform::TFileType ContactsFileType()
{
    return {"zeridarevo-vcc", "text/x-voip", "Voip Client Contacts", "*.vcc", "application/xml", "voip",
        "text-vcard"};
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        return fold(x) == fold(y);
    });
}

// "Failed opening file, error:" and the reason, cut to its limit on a
// character boundary.
std::string FailureText(std::string sReason)
{
    if (sReason.size() > kMaxReasonBytes) {
        size_t uiCut = kMaxReasonBytes;
        while (uiCut > 0 && (static_cast<unsigned char>(sReason[uiCut]) & 0xC0) == 0x80)
            --uiCut;
        sReason.resize(uiCut);
    }
    return FormatTranslatedString(IDS_FAILED_OPENING_FILE, sReason);
}

// A name or number the add request would have to cut.
bool DoesNotFit(const TContact& contact)
{
    return contact.userName.size() > CContactsFile::kMaxNameBytes
        || std::any_of(contact.numbers.begin(), contact.numbers.end(),
            [](const std::string& sNumber) { return sNumber.size() > CContactsFile::kMaxNameBytes; });
}

// The note that names the contacts left out: the first few, each cut for
// the message box on a character boundary.
std::string TooLongNote(const std::vector<std::string>& names)
{
    if (names.empty())
        return {};
    std::string sNames;
    for (size_t i = 0; i < names.size() && i < kTooLongNamesShown; ++i) {
        const std::string_view sShown = Platform::Utf8Prefix(names[i], kShownNameBytes);
        sNames += (i == 0 ? "" : ", ") + std::string(sShown) + (sShown.size() < names[i].size() ? "..." : "");
    }
    if (names.size() > kTooLongNamesShown)
        sNames += ", ... (" + std::to_string(names.size()) + ")";
    return FormatTextWith(kTooLongText, sNames);
}

// What a backup holds: neither the desktop address book's contacts nor a
// phone contact without a number, which a restore would take for a user of
// the service of that name.
bool IsBackedUp(const TContact& contact)
{
    if (contact.kind == TContact::kOutlook)
        return false;
    return contact.kind != TContact::kPhone || !contact.GetFirstNumber().empty();
}

// A new card starts from an empty record with the reader's default date.
void ResetCard(TContact& contact, TContactGroup& group)
{
    contact.Reset();
    contact.birthDate = TBirthDate();
    group.Reset();
}

} // namespace

CContactsFile::CContactsFile(IContactsFileKernel& kernel)
    : m_kernel(kernel)
{
    const auto Register = [] {
        std::string sError;
        Platform::RegisterFileType(ContactsFileType(), sError);
    };
    std::string sError;
    if (!m_typeThread.Start("Contacts type", Register, sError))
        Register();
}

CContactsFile::~CContactsFile()
{
    Stop(0);
    m_typeThread.Join();
}

CContactsFile::CWorker::~CWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_bEnd = true;
    }
    m_changed.notify_all();
    m_thread.Join();
}

bool CContactsFile::CWorker::Run(std::function<void()> run, std::string& sError)
{
    Wait();
    if (!m_thread.IsJoinable() && !m_thread.Start(m_pszName, [this] { Serve(); }, sError))
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_run = std::move(run);
        m_bBusy = true;
    }
    m_changed.notify_all();
    return true;
}

void CContactsFile::CWorker::Wait()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_bBusy; });
}

void CContactsFile::CWorker::Serve()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_bEnd || m_run != nullptr; });
        if (m_run == nullptr)
            return;
        std::function<void()> run = std::move(m_run);
        m_run = nullptr;
        lock.unlock();
        run();
        // Gone before the run counts as ended: it holds the run's copies.
        run = nullptr;
        lock.lock();
        m_bBusy = false;
        m_changed.notify_all();
    }
}

void CContactsFile::Start(Platform::HWND hNotifyWindow, Platform::UINT uiNotifyMessage, int iOperation,
    const std::string& sPath, const std::string& sExtension)
{
    if (iOperation != Import && iOperation != Export)
        return;
    Stop(iOperation);
    // Each run keeps its own copy: a run of the other kind started meanwhile
    // changes nothing of it.
    TRun run;
    run.hWnd = hNotifyWindow;
    run.uiMsg = uiNotifyMessage;
    run.sPath = sPath;
    run.bOwnFormat = EqualsIgnoringCase(sExtension, "vcc");
    std::string sError;
    if (iOperation == Import) {
        run.sAccountUserName = m_kernel.GetAccountUserName();
        {
            std::lock_guard lock(m_mutex);
            m_bImportStop = false;
            m_eAnswer = EAnswer::None;
        }
        if (!m_importWorker.Run([this, run] { ImportThread(run); }, sError))
            Notify(run, ImportFailed, FailureText(sError));
    } else {
        if (!run.bOwnFormat)
            run.ownProfile = m_kernel.GetOwnProfile();
        if (!m_exportWorker.Run([this, run] { ExportThread(run); }, sError))
            Notify(run, ExportFailed, FailureText(sError));
    }
}

void CContactsFile::Stop(int iKind)
{
    if (iKind == 0 || iKind == Import) {
        {
            std::lock_guard lock(m_mutex);
            m_bImportStop = true;
        }
        m_changed.notify_all();
        const Synchronization::CFrameworkLockRelease release;
        m_importWorker.Wait();
    }
    if (iKind == 0 || iKind == Export) {
        const Synchronization::CFrameworkLockRelease release;
        m_exportWorker.Wait();
    }
}

void CContactsFile::ConfirmAdd(bool bAdd)
{
    {
        std::lock_guard lock(m_mutex);
        m_eAnswer = bAdd ? EAnswer::Add : EAnswer::Skip;
    }
    m_changed.notify_all();
}

void CContactsFile::Notify(const TRun& run, int iResult, const std::string& sMessage)
{
    Platform::TPayloadPtr pPayload;
    if (!sMessage.empty()) {
        auto pText = std::make_unique<TContactsFileTextPayload>();
        pText->sText = sMessage;
        pPayload = std::move(pText);
    }
    Platform::SendNotifyMessage(run.hWnd, run.uiMsg, Platform::WPARAM(iResult), 0, std::move(pPayload));
}

bool CContactsFile::FormatExport(const TRun& run, std::string& sText)
{
    ContactFileCodec codec;
    sText.clear();
    std::string sPart;
    int iCards = 0;
    if (run.bOwnFormat) {
        sText = kFileHeader;
    } else {
        codec.ExportVCard(sPart, run.ownProfile, {}, "");
        sText = sPart;
    }
    TContact contact;
    for (bool bFound = m_kernel.GetFirstContact(contact); bFound; bFound = m_kernel.GetNextContact(contact)) {
        if (!IsBackedUp(contact))
            continue;
        // A backup a restore would refuse is none.
        if (++iCards > kMaxCards)
            return false;
        if (run.bOwnFormat)
            codec.ExportContactGroupsXml(sPart, contact, {}, "");
        else
            codec.ExportVCard(sPart, contact, {}, "");
        sText += sPart;
    }
    if (run.bOwnFormat)
        sText += kFileFooter;
    return true;
}

void CContactsFile::ExportThread(const TRun& run)
{
    // The old backup stays whole until the new one is complete on disk.
    Platform::CAtomicFileWriter writer;
    std::string sError;
    std::string sText;
    if (!FormatExport(run, sText)) {
        Notify(run, ExportFailed,
            FailureText("more than " + std::to_string(kMaxCards) + " contacts, which no restore reads"));
        return;
    }
    if (!writer.Open(run.sPath, sError) || !writer.Write(sText, sError) || !writer.Commit(sError)) {
        Notify(run, ExportFailed, FailureText(sError));
        return;
    }
    Notify(run, Exported, {});
}

bool CContactsFile::ReadImport(
    const TRun& run, std::vector<TContact>& toAdd, std::vector<std::string>& tooLong, std::string& sMessage)
{
    std::string sContent;
    std::string sError;
    if (!Platform::ReadWholeFile(run.sPath, sContent, sError, kMaxFileBytes)) {
        sMessage = FailureText(sError);
        return false;
    }
    // A card read in full joins the requests unless it is the user's own,
    // nameless, stored already or asked for earlier in the file. The names
    // asked for are a set: a full file would take millions of comparisons.
    std::unordered_set<std::string> listed;
    const auto take = [&](TContact contact) {
        if (contact.userName.empty() || EqualsIgnoringCase(contact.userName, run.sAccountUserName))
            return;
        if (listed.contains(contact.userName) || m_kernel.IsContactStored(contact.userName))
            return;
        // Cut, it would be another contact than the file holds.
        if (DoesNotFit(contact)) {
            listed.insert(contact.userName);
            tooLong.push_back(contact.userName);
            return;
        }
        if (contact.kind == TContact::kNone)
            contact.kind = TContact::kAccount;
        listed.insert(contact.userName);
        toAdd.push_back(std::move(contact));
    };

    ContactFileCodec codec;
    TContact contact;
    TContactGroup group;
    ResetCard(contact, group);
    TContact previous;
    TContactGroup previousGroup;
    bool bHavePrevious = false;
    int iCards = 0;
    int iLines = 0;
    bool bInside = false;
    bool bAfterEnd = false;
    bool bCorrupt = false;
    CTextFileLines lines(sContent);
    while (lines.Next()) {
        if (lines.Line().empty())
            continue;
        const std::string sLine(lines.Line());
        if (!run.bOwnFormat) {
            switch (codec.ImportVCard(sLine, contact, group)) {
            case ContactFileCodec::kVCardBegin:
                ResetCard(contact, group);
                if (bInside) {
                    bCorrupt = true;
                } else {
                    ++iCards;
                    bAfterEnd = false;
                    bInside = true;
                }
                break;
            case ContactFileCodec::kVCardEnd:
                iLines = 0;
                if (bAfterEnd || (bHavePrevious && contact == previous && group == previousGroup)) {
                    bCorrupt = true;
                    break;
                }
                take(contact);
                previous = contact;
                previousGroup = group;
                bHavePrevious = true;
                bInside = false;
                bAfterEnd = true;
                break;
            default:
                ++iLines;
                bInside = false;
                bAfterEnd = false;
                break;
            }
        } else {
            switch (codec.ImportContactGroupsXml(sLine, contact)) {
            case ContactFileCodec::kXmlTaken: ++iLines; break;
            case ContactFileCodec::kXmlEndAccount:
            case ContactFileCodec::kXmlEndPhone:
                iLines = 0;
                // A contact past the limit is not taken: the file stops here.
                if (++iCards > kMaxCards)
                    break;
                if (bHavePrevious && contact == previous) {
                    bCorrupt = true;
                    break;
                }
                take(contact);
                previous = contact;
                bHavePrevious = true;
                ResetCard(contact, group);
                break;
            default: ResetCard(contact, group); break;
            }
        }
        if (bCorrupt || iCards > kMaxCards || iLines > kMaxLinesPerCard) {
            sMessage = FailureText(kFileCorrupt);
            return false;
        }
    }
    return true;
}

bool CContactsFile::WaitForAnswer(const TRun& run, size_t uiCount, const std::string& sNote)
{
    {
        std::lock_guard lock(m_mutex);
        m_eAnswer = EAnswer::None;
    }
    Platform::TPayloadPtr pPayload;
    if (!sNote.empty()) {
        auto pText = std::make_unique<TContactsFileTextPayload>();
        pText->sText = sNote;
        pPayload = std::move(pText);
    }
    if (!Platform::SendNotifyMessage(run.hWnd, run.uiMsg, AskToAdd, Platform::LPARAM(uiCount), std::move(pPayload)))
        return false;
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_bImportStop || m_eAnswer != EAnswer::None; });
    return !m_bImportStop && m_eAnswer == EAnswer::Add;
}

bool CContactsFile::IsImportStopped()
{
    std::lock_guard lock(m_mutex);
    return m_bImportStop;
}

void CContactsFile::ImportThread(const TRun& run)
{
    std::vector<TContact> toAdd;
    std::vector<std::string> tooLong;
    std::string sMessage;
    // A file corrupt from some point on still gives the contacts before it.
    const bool bWhole = ReadImport(run, toAdd, tooLong, sMessage);
    // The user hears of the contacts left out with the question, or at the
    // end when there is nothing to ask.
    const std::string sNote = TooLongNote(tooLong);
    int iResult = NoContactAdded;
    if (!toAdd.empty() && WaitForAnswer(run, toAdd.size(), sNote)) {
        for (const TContact& contact : toAdd) {
            if (IsImportStopped())
                break;
            m_kernel.Pause(kAddPauseMs);
            uint16_t uiQueryId = 0;
            if (m_kernel.AddContact(run.hWnd, run.uiMsg, uiQueryId, contact))
                iResult = ContactsAdded;
        }
    }
    const std::string sUntold = toAdd.empty() ? sNote : std::string();
    if (!bWhole)
        Notify(run, ImportFailed, sUntold.empty() ? sMessage : sMessage + "\r\n" + sUntold);
    else
        Notify(run, iResult, sUntold);
}

} // namespace Zeq::Ng
