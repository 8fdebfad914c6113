#pragma once
// A file type of the program made known to the desktop, in place of a
// registration under HKEY_CLASSES_ROOT: a shared-mime-info package in the
// user's $XDG_DATA_HOME/mime/packages, compiled with update-mime-database
// (started without a shell). The package is written only while no type of
// any installed package claims its glob, and an existing package is never
// overwritten or removed. No program is made the type's opener.
// Called on the user-interface thread; the compiler runs to its end.
#include <string>

namespace Zeq::Platform {

struct TFileType
{
    // The package's file name without ".xml".
    std::string sPackage;
    std::string sMimeType;
    std::string sComment;
    // One pattern, "*.ext".
    std::string sGlob;
    // Empty for none.
    std::string sSubClassOf;
    std::string sRootElement;
    std::string sIcon;
};

enum class EFileTypeRegistration
{
    Written, // the package was written and compiled
    Claimed, // a type claims the glob already (ours included): nothing written
    Failed,
};

EFileTypeRegistration RegisterFileType(const TFileType& type, std::string& sError);

// True when a package in the user's or the system's MIME folders claims the
// glob (compared without regard to ASCII case).
bool IsGlobClaimed(const std::string& sGlob);

// The package's XML text.
std::string FormatMimePackage(const TFileType& type);

} // namespace Zeq::Platform
