/*
 * Packs the items into a new archive in the order given and stops at the first failure, with the
 * reason in sError.
 */
#include "ui/skin/tools/SkinZipWriter.h"

#include <minizip/zip.h>

namespace Zeq::Ng {

bool WriteSkinZip(const std::string& sPath, const std::vector<TSkinZipItem>& items, std::string& sError)
{
    zipFile hZip = zipOpen64(sPath.c_str(), APPEND_STATUS_CREATE);
    if (hZip == nullptr) {
        sError = "cannot create " + sPath;
        return false;
    }
    bool bOk = true;
    for (const TSkinZipItem& item : items) {
        zip_fileinfo info {};
        // The fields left at zero mean January, as months count from 0, and midnight.
        info.tmz_date.tm_year = 1980;
        info.tmz_date.tm_mday = 1;
        if (zipOpenNewFileInZip64(hZip, item.sName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                Z_BEST_COMPRESSION, 0)
                != ZIP_OK
            || zipWriteInFileInZip(hZip, item.sData.data(), static_cast<unsigned>(item.sData.size())) != ZIP_OK
            || zipCloseFileInZip(hZip) != ZIP_OK) {
            sError = "cannot write the item " + item.sName;
            bOk = false;
            break;
        }
    }
    // Closing releases the handle, so it runs after a failed item too; bOk then keeps that item's
    // error text from being replaced.
    if (zipClose(hZip, nullptr) != ZIP_OK && bOk) {
        sError = "cannot finish " + sPath;
        bOk = false;
    }
    return bOk;
}

} // namespace Zeq::Ng
