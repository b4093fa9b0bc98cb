/*
 * Hooks the callbacks into the session before the action runs, so writes and log lines are kept in
 * order, and copies the final properties while the session still exists.
 */
#include "ActionRecorder.h"

namespace kr::test {

ActionRun RunAction(UINT (*action)(MSIHANDLE), msi::Properties properties) {
  ActionRun run;
  msi::SessionEvents events;
  events.propertyChanged = [&run](const std::u16string& name, const std::u16string&, const std::u16string& value) {
    run.writes.emplace_back(name, value);
  };
  events.logLine = [&run](const std::string& line) { run.log.push_back(line); };
  TestSession session(events, std::move(properties));
  run.result = action(session);
  run.finalProperties = msi::properties(session);
  return run;
}

}  // namespace kr::test
