#pragma once
// The contacts file: saves the signed-in user's contact list to a file
// (backup) and asks for the contacts of such a file to be added (restore),
// one run of each kind at a time, each kind on a worker thread of its own
// that starts with its first run and serves the later ones.
// The file's extension picks the format, without regard to case: "vcc" is
// the client's own contacts file, anything else a vCard file. Construction
// makes the contacts-file type known to the desktop, on a thread of its own:
// that may run the desktop's MIME compiler, which the window never waits for.
//
// A restore reads the whole file first. When it holds contacts to add, the
// window gets AskToAdd with their count in lParam and the thread waits
// for ConfirmAdd(bool) before it sends any request; a file corrupt from some
// point on offers the contacts before it and then ends as failed. A backup
// of more contacts than a restore reads is refused. Every run ends with one
// message to the window: wParam the result, failures with a
// TContactsFileTextPayload. A contact whose name or a number is longer than
// the add request carries is left out, not cut; a note naming it comes as
// the payload of AskToAdd, or of the last message when nothing is asked.
//
// Start, Stop and ConfirmAdd belong to the thread that owns the object (the
// user-interface thread); Stop gives up the framework lock while it waits.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "client/stores/Contact.h"
#include "platform/Thread.h"
#include "platform/winmsg/WindowMessages.h"
#include "ui/import/ContactsFileKernel.h"

namespace Zeq::Ng {

enum EContactsFileResult : int
{
    NoContactAdded = 0, // payload: the note of contacts left out, if any
    ContactsAdded = 1,
    AskToAdd = 2, // lParam: how many contacts the file adds; answer with ConfirmAdd; payload: as 0
    Exported = 3,
    ImportFailed = 4, // payload: the message
    ExportFailed = 5, // payload: the message
};

enum EContactsFileOperation : int
{
    Import = 1,
    Export = 2,
};

struct TContactsFileTextPayload : Platform::TPayload
{
    std::string sText;
};

class CContactsFile
{
public:
    // Limits of a file a restore reads.
    static constexpr size_t kMaxFileBytes = 16 << 20;
    static constexpr int kMaxCards = 2500;
    static constexpr int kMaxLinesPerCard = 50;
    // The longest user name and number an add request carries, in bytes.
    static constexpr size_t kMaxNameBytes = 39;
    // Between two add requests.
    static constexpr uint32_t kAddPauseMs = 5;

    explicit CContactsFile(IContactsFileKernel& kernel);
    ~CContactsFile();
    CContactsFile(const CContactsFile&) = delete;
    CContactsFile& operator=(const CContactsFile&) = delete;

    // Waits for the previous run of the operation's kind, then starts it.
    // sExtension: the file's extension without the dot.
    void Start(Platform::HWND hNotifyWindow, Platform::UINT uiNotifyMessage, int iOperation, const std::string& sPath,
        const std::string& sExtension);
    // Ends the runs of the kind (0 both, else an EContactsFileOperation): a
    // restore waiting for its answer or sending its requests stops there.
    void Stop(int iKind);
    // The user's answer to AskToAdd; nothing when no restore waits.
    void ConfirmAdd(bool bAdd);

private:
    struct TRun
    {
        Platform::HWND hWnd = Platform::kNoWindow;
        Platform::UINT uiMsg = 0;
        std::string sPath;
        bool bOwnFormat = false; // .vcc
        std::string sAccountUserName;
        TContact ownProfile;
    };
    enum class EAnswer { None, Add, Skip };

    // Runs one run at a time on its thread; a thread per run cost more than
    // the restore of a small file.
    class CWorker
    {
    public:
        explicit CWorker(const char* pszName) : m_pszName(pszName) { }
        ~CWorker();
        CWorker(const CWorker&) = delete;
        CWorker& operator=(const CWorker&) = delete;
        // Hands the run over, after the one before has ended; false with the
        // reason when the thread cannot start.
        bool Run(std::function<void()> run, std::string& sError);
        // Until no run is in progress.
        void Wait();

    private:
        void Serve();

        const char* m_pszName;
        Platform::CThread m_thread;
        std::mutex m_mutex;
        std::condition_variable m_changed;
        std::function<void()> m_run;
        bool m_bBusy = false;
        bool m_bEnd = false;
    };

    void ExportThread(const TRun& run);
    void ImportThread(const TRun& run);
    // False when the list holds more contacts than a restore reads.
    bool FormatExport(const TRun& run, std::string& sText);
    // The contacts the file adds, and the names of those left out as too
    // long; false with the message when it cannot be read or is corrupt,
    // with the contacts read before the damage.
    bool ReadImport(
        const TRun& run, std::vector<TContact>& toAdd, std::vector<std::string>& tooLong, std::string& sMessage);
    bool WaitForAnswer(const TRun& run, size_t uiCount, const std::string& sNote);
    bool IsImportStopped();
    static void Notify(const TRun& run, int iResult, const std::string& sMessage);

    IContactsFileKernel& m_kernel;
    Platform::CThread m_typeThread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bImportStop = false;
    EAnswer m_eAnswer = EAnswer::None;
    // Last: they end before what their runs use.
    CWorker m_importWorker {"ContactsImport"};
    CWorker m_exportWorker {"ContactsExport"};
};

} // namespace Zeq::Ng
