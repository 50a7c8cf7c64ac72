/*
 * Folds the outcome of finishing redirected output into the exit status.
 */
#include "app/ExitStatus.h"

#include <string>

namespace vexlomar {

int settleExitStatus(int runStatus, ByteSink* output, ByteSink& errors) {
  if (output == nullptr) return runStatus;
  SinkOutcome outcome = output->finish();
  switch (outcome.kind) {
    case SinkOutcome::Kind::Written: return runStatus;
    case SinkOutcome::Kind::ReaderGone: return runStatus == 0 ? kOutputReaderGoneStatus : runStatus;
    case SinkOutcome::Kind::Failed: break;
  }
  errors.write("vexlomar: write error: " + outcome.cause + "\n");
  // A status the run already set wins: 255 stays 255 after a failed write, while 0 becomes 1.
  return runStatus == 0 ? kOutputNotWrittenStatus : runStatus;
}

}  // namespace vexlomar
