/*
 * Passes each journal entry to the single listener installed in this process, and drops it when
 * none is set.
 */
#include "machine/Journal.h"

#include <mutex>

namespace kr::machine {

namespace {

std::mutex& journalMutex() {
  static std::mutex m;
  return m;
}

JournalListener& listenerSlot() {
  static JournalListener listener;
  return listener;
}

}  // namespace

void setJournalListener(JournalListener listener) {
  std::lock_guard lock(journalMutex());
  listenerSlot() = std::move(listener);
}

void journal(const std::string& kind, const std::string& text) {
  std::lock_guard lock(journalMutex());
  // Runs the listener with the mutex held, so a listener must not call journal or
  // setJournalListener itself.
  if (listenerSlot()) listenerSlot()(kind, text);
}

}  // namespace kr::machine
