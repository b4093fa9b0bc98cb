// The class library's critical section and its scoped lock. A critical section may be
// entered again by the thread that holds it, as Windows' critical sections may.
#pragma once

#include <mutex>

#include "win32/Types.h"

class CCriticalSection {
 public:
  CCriticalSection() = default;
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  BOOL Lock() {
    mutex_.lock();
    return TRUE;
  }
  BOOL Unlock() {
    mutex_.unlock();
    return TRUE;
  }

 private:
  std::recursive_mutex mutex_;
};

// Locks a critical section for a scope; unlocks at the end of it when still locked.
class CSingleLock {
 public:
  explicit CSingleLock(CCriticalSection* object, BOOL initialLock = FALSE) : object_(object) {
    if (initialLock) Lock();
  }
  ~CSingleLock() { Unlock(); }
  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;

  // A critical section waits as long as it takes, whatever the time-out.
  BOOL Lock(DWORD /*timeout*/ = INFINITE) {
    if (!locked_ && object_) locked_ = object_->Lock() != FALSE;
    return locked_ ? TRUE : FALSE;
  }
  BOOL Unlock() {
    if (locked_) object_->Unlock();
    locked_ = false;
    return TRUE;
  }
  BOOL IsLocked() const { return locked_ ? TRUE : FALSE; }

 private:
  CCriticalSection* object_;
  bool locked_ = false;
};
