#pragma once
// A modal run started while the calling thread holds the framework lock
// would keep every other thread that needs the lock waiting for the user.
// The program installs the lock's test; CDialog::DoModal asserts that it
// does not hold. GUI thread.
namespace Zeq::Platform {

// True when the calling thread holds a lock no modal run may start under.
using TModalLockCheck = bool (*)();
// nullptr removes the check.
void SetModalLockCheck(TModalLockCheck check);
// Whether an installed check says that the calling thread holds the lock.
bool IsModalRunForbidden();

} // namespace Zeq::Platform
