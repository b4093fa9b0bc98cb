#include "database/DatabaseProcessState.h"

namespace Database {

DatabaseProcessState& ProcessState() {
  static DatabaseProcessState* const state = new DatabaseProcessState;
  return *state;
}

}  // namespace Database
