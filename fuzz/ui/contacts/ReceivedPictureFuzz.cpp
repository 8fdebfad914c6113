// A contact's picture as it arrives from a peer, and a picture file the
// user imports: any bytes. What is taken decodes within the codec's limits,
// and an import gives a 96 x 96 picture or nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "fuzz/ui/FuzzApplication.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"
#include "platform/ui/ImageCodec.h"
#include "ui/contacts/DisplayPictureDlg.h"
#include "ui/contacts/DisplayPictureRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    using namespace Zeq;
    EnsureFuzzApplication();
    // The imports land in a folder of the target's own.
    static const Platform::CTestFolder folder;
    static const bool bFolders = (folder.UseForXdgFolders(), true);
    (void)bFolders;
    const bool bPicture = Ng::CDisplayPictureRequest::IsPicture(pData, uiSize);
    FuzzCheck(!bPicture || uiSize < Ng::CDisplayPictureRequest::kMaxPictureBytes);

    const std::string sSource = folder.Path() + "/source";
    std::string sError;
    if (!Platform::SaveFileAtomically(sSource, std::string_view(reinterpret_cast<const char*>(pData), uiSize), sError))
        return 0;
    if (Ng::CDisplayPictureDlg::ImportPicture(sSource, "fuzz")) {
        std::string sPng;
        FuzzCheck(Platform::ReadWholeFile(Ng::CDisplayPictureDlg::GetPicturePath("fuzz"), sPng, sError));
        Platform::TDecodedImage image;
        FuzzCheck(Platform::DecodeImage(sPng.data(), sPng.size(), image) && image.iWidth == 96 && image.iHeight == 96);
    }
    return 0;
}
