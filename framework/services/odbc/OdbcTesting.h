/*
 * Each driver call of CFaultOdbcApi goes through one template, Pass, which counts it, looks for a
 * scripted fault and then a hold, and otherwise forwards it to the real API. A fault taken there
 * is kept under the handle it was called with, and GetDiagRec hands it out afterwards, so code
 * under test sees a failed call and its diagnostics as it would from a driver. The test thread
 * scripts, holds and counts while workers make calls, so the shared maps are behind one mutex.
 * SqliteDataSource gives a connection string for a real SQLite file, and WaitFor lets a test wait
 * for what the workers report.
 */
#pragma once
// For tests of the database layers: SQLite databases behind the SQLite ODBC
// driver, registered in an ini folder of the test program's own, and a fault
// seam over the driver manager that answers chosen calls with a scripted
// result and SQLSTATE, or holds them until the test opens a gate.
#include "framework/core/FrameworkLock.h"
#include "framework/services/odbc/OdbcLink.h"
#include "platform/Event.h"
#include "platform/TestFolder.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <functional>
#include <string>
#include <thread>

namespace Zeq::Ng::Database::Testing {

// Polls the condition under the framework lock for up to ten seconds: the
// workers report on their own threads.
inline bool WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 5000; ++i) {
        {
            // Taken anew each round and released before the sleep, so workers that need the
            // framework lock can get on between two looks.
            Synchronization::CFrameworkLock lock;
            if (condition()) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// A connection string to the SQLite database file of that name in the test
// program's folder.
inline std::string SqliteDataSource(const std::string& sDatabase)
{
    static const Platform::CTestFolder folder;
    // Runs once per process, on the first call. The folder is declared above because the lambda
    // writes into it.
    static const bool bRegistered = [] {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a connection string is handed out.
        std::ofstream(folder / "odbcinst.ini") << "[SQLite3]\nDriver=libsqlite3odbc.so\n";
        std::ofstream(folder / "odbc.ini") << "";
        // unixODBC takes the folder of odbcinst.ini from ODBCSYSINI, but the path of the data
        // source file itself from ODBCINI.
        setenv("ODBCSYSINI", folder.Path().c_str(), 1);
        setenv("ODBCINI", (folder / "odbc.ini").c_str(), 1);
        return true;
    }();
    (void)bRegistered;
    // The driver name must match the section written to odbcinst.ini. The same database name gives
    // the same file for the whole run.
    return "DRIVER=SQLite3;Database=" + (folder / sDatabase);
}

class CFaultOdbcApi final : public IOdbcApi
{
public:
    struct TFault
    {
        // Not explicit, so a bare result code can be passed to Script. The statement text is no
        // parameter: set sSql on the object.
        TFault(TOdbcReturn iResultIn = kOdbcError, std::string sStateIn = {}, std::string sMessageIn = "scripted fault")
            : iResult(iResultIn)
            , sState(std::move(sStateIn))
            , sMessage(std::move(sMessageIn))
        {
        }
        TOdbcReturn iResult = kOdbcError;
        // Empty means the failure has no diagnostic record: GetDiagRec then answers kOdbcNoData.
        std::string sState;
        std::string sMessage = "scripted fault";
        // When set, only a statement prepared with this text takes the fault.
        std::string sSql;
    };

    // The next call of that name (and only it) answers the fault.
    void Script(const std::string& sCall, TFault fault)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Faults for one call name queue up: two scripted for "Execute" fail two executions, in
        // the order scripted.
        m_faults[sCall].push_back(std::move(fault));
    }
    // Calls of that name wait until Open (or for ever when never opened).
    void Hold(const std::string& sCall)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // One name is held at a time; a second Hold replaces the first.
        m_sHeld = sCall;
        m_gate.Reset();
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            // Cleared before the gate is set, so calls that arrive from now on do not wait at all.
            m_sHeld.clear();
        }
        m_gate.Set();
    }
    // Includes calls that were answered with a fault or are still held, since counting comes
    // first. GetDiagRec is not counted.
    int Count(const std::string& sCall)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_counts[sCall];
    }

    TOdbcReturn AllocHandle(int16_t iType, TOdbcHandle input, TOdbcHandle* pOutput) override
    {
        // A fault is filed under the input handle, as no new one exists; its diagnostics must be
        // asked for there, and pOutput is left unwritten.
        return Pass("AllocHandle", input, [&] { return m_real.AllocHandle(iType, input, pOutput); });
    }
    TOdbcReturn FreeHandle(int16_t iType, TOdbcHandle handle) override
    {
        return Pass("FreeHandle", handle, [&] { return m_real.FreeHandle(iType, handle); });
    }
    TOdbcReturn SetEnvAttr(TOdbcHandle env, int32_t iAttribute, intptr_t value, int32_t iLength) override
    {
        return Pass("SetEnvAttr", env, [&] { return m_real.SetEnvAttr(env, iAttribute, value, iLength); });
    }
    TOdbcReturn Connect(TOdbcHandle dbc, const std::string& sDataSource, const std::string& sUser,
        const std::string& sPassword) override
    {
        return Pass("Connect", dbc, [&] { return m_real.Connect(dbc, sDataSource, sUser, sPassword); });
    }
    TOdbcReturn Disconnect(TOdbcHandle dbc) override
    {
        return Pass("Disconnect", dbc, [&] { return m_real.Disconnect(dbc); });
    }
    TOdbcReturn SetConnectAttr(TOdbcHandle dbc, int32_t iAttribute, intptr_t value, int32_t iLength) override
    {
        return Pass(
            "SetConnectAttr", dbc, [&] { return m_real.SetConnectAttr(dbc, iAttribute, value, iLength); });
    }
    TOdbcReturn EndTran(int16_t iType, TOdbcHandle handle, int16_t iCompletion) override
    {
        // Commit and rollback share this name, so neither a count nor a fault tells them apart. A
        // faulted call never reaches the driver.
        return Pass("EndTran", handle, [&] { return m_real.EndTran(iType, handle, iCompletion); });
    }
    TOdbcReturn Prepare(TOdbcHandle stmt, const std::string& sText) override
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            // Stored before Pass, so a fault aimed at this text can hit Prepare itself. The inner
            // scope frees the mutex, which Pass locks again and which is not recursive.
            m_texts[stmt] = sText;
        }
        return Pass("Prepare", stmt, [&] { return m_real.Prepare(stmt, sText); });
    }
    TOdbcReturn BindParameter(TOdbcHandle stmt, uint16_t uiNumber, int16_t iIoType, int16_t iCType,
        int16_t iSqlType, TOdbcULen uiColumnSize, int16_t iDecimalDigits, void* pValue, TOdbcLen iBufferLength,
        TOdbcLen* piIndicator) override
    {
        return Pass("BindParameter", stmt, [&] {
            return m_real.BindParameter(stmt, uiNumber, iIoType, iCType, iSqlType, uiColumnSize, iDecimalDigits,
                pValue, iBufferLength, piIndicator);
        });
    }
    TOdbcReturn BindCol(TOdbcHandle stmt, uint16_t uiColumn, int16_t iCType, void* pValue, TOdbcLen iBufferLength,
        TOdbcLen* piIndicator) override
    {
        return Pass("BindCol", stmt,
            [&] { return m_real.BindCol(stmt, uiColumn, iCType, pValue, iBufferLength, piIndicator); });
    }
    TOdbcReturn SetStmtAttr(TOdbcHandle stmt, int32_t iAttribute, intptr_t value, int32_t iLength) override
    {
        return Pass("SetStmtAttr", stmt, [&] { return m_real.SetStmtAttr(stmt, iAttribute, value, iLength); });
    }
    TOdbcReturn Execute(TOdbcHandle stmt) override
    {
        return Pass("Execute", stmt, [&] { return m_real.Execute(stmt); });
    }
    TOdbcReturn ParamData(TOdbcHandle stmt, void** ppToken) override
    {
        return Pass("ParamData", stmt, [&] { return m_real.ParamData(stmt, ppToken); });
    }
    TOdbcReturn PutData(TOdbcHandle stmt, void* pData, TOdbcLen iLength) override
    {
        return Pass("PutData", stmt, [&] { return m_real.PutData(stmt, pData, iLength); });
    }
    TOdbcReturn FetchScroll(TOdbcHandle stmt, int16_t iOrientation, TOdbcLen iOffset) override
    {
        return Pass("FetchScroll", stmt, [&] { return m_real.FetchScroll(stmt, iOrientation, iOffset); });
    }
    TOdbcReturn RowCount(TOdbcHandle stmt, TOdbcLen* piCount) override
    {
        return Pass("RowCount", stmt, [&] { return m_real.RowCount(stmt, piCount); });
    }
    TOdbcReturn Cancel(TOdbcHandle stmt) override
    {
        return Pass("Cancel", stmt, [&] { return m_real.Cancel(stmt); });
    }
    TOdbcReturn GetDiagRec(int16_t iType, TOdbcHandle handle, int16_t iRecord, std::string& sState, int32_t& iNative,
        std::string& sMessage) override
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            // A scripted fault comes before the driver's own records, whatever iRecord is.
            const auto it = m_lastFaults.find(handle);
            if (it != m_lastFaults.end()) {
                sState = it->second.sState;
                sMessage = it->second.sMessage;
                iNative = 0;
                const bool bHasRecord = !it->second.sState.empty();
                // Handed out once: the next request for this handle goes to the driver, which ends
                // a loop that reads records until there are none.
                m_lastFaults.erase(it);
                return bHasRecord ? kOdbcSuccess : kOdbcNoData;
            }
        }
        return m_real.GetDiagRec(iType, handle, iRecord, sState, iNative, sMessage);
    }

private:
    template <typename FCall>
    TOdbcReturn Pass(const char* pszCall, TOdbcHandle handle, FCall call)
    {
        bool bHold = false;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            ++m_counts[pszCall];
            std::deque<TFault>& faults = m_faults[pszCall];
            for (auto it = faults.begin(); it != faults.end(); ++it) {
                // The first fault that fits is taken, not simply the front one. With faults for
                // text "B" and then for any text queued, executing "A" takes the second and leaves
                // the first waiting. A handle never prepared has an empty text and fits only
                // faults without one.
                if (it->sSql.empty() || it->sSql == m_texts[handle]) {
                    // Copied because erase destroys the queued element.
                    const TFault fault = *it;
                    faults.erase(it);
                    m_lastFaults[handle] = fault;
                    return fault.iResult;
                }
            }
            // Only decided here; the wait comes after the mutex is released, or Open could not
            // lock it and other calls, such as Cancel, would block too.
            bHold = m_sHeld == pszCall;
        }
        if (bHold) {
            held.Set();
            m_gate.Wait();
            m_gate.Set();
        }
        // A held call is delayed, not failed: it still reaches the driver once the gate opens.
        return call();
    }

    IOdbcApi& m_real = GetOdbcApi();
    std::mutex m_mutex;
    std::map<std::string, std::deque<TFault>> m_faults;
    // One fault per handle; a newer one replaces one not yet read.
    std::map<TOdbcHandle, TFault> m_lastFaults;
    std::map<TOdbcHandle, std::string> m_texts;
    std::map<std::string, int> m_counts;
    std::string m_sHeld;
    // Manual reset, so one Open releases every waiting call.
    Platform::CEvent m_gate {Platform::EEventReset::Manual};

public:
    // Set when a held call has begun to wait.
    Platform::CEvent held {Platform::EEventReset::Auto};
};

} // namespace Zeq::Ng::Database::Testing
