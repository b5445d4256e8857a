#pragma once
// Locks: non-recursive; a failed lock or unlock throws
// Poco::SystemException ("cannot lock mutex" / "cannot unlock mutex").
// Always take them scoped, so an exception still releases the lock.

#include <Poco/Mutex.h>

using ofMutex = Poco::FastMutex;
using ofScopedLock = Poco::FastMutex::ScopedLock;
