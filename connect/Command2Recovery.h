// The one error handler of "Conectar al Servidor". Given the failure of a step it decides, asking
// the operator where needed, whether the step runs again, is passed over, or the procedure ends.
//
// A provider failure is shown in the "Aviso al Operador" box with the first provider error that
// this failure raised — the records of the session whose operation failed, never another
// session's leftovers. A layer failure without provider errors is passed over silently when it is
// 3704 (an object that is not open) and otherwise goes to the generic error dialog. If showing any
// of this fails in turn, that failure goes to the generic error dialog and the procedure ends.
#pragma once

#include "dbaccess/Error.h"
#include "support/FormObjects.h"

namespace connecting::command2 {

enum class Recovery { Retry, PassOver, End };

inline constexpr const char* kProcedureName = "Command2_Click";

Recovery recoverFromFailure(const dbaccess::Error& failure, support::FormObjects& objects);

}  // namespace connecting::command2
