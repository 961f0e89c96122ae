// "Conectar al Servidor": opens the source session (an Access file or a server database) and the
// destination session from the window's fields, then fills the table list with the source's base
// tables. One numbered sequence of steps under one error handler that retries a failed step,
// passes over it, or ends the procedure.
#pragma once

#include "support/Controls.h"
#include "support/FormObjects.h"

namespace connecting {

// What the procedure reads and changes of the window.
class ConnectForm {
public:
    virtual ~ConnectForm() = default;
    virtual bool OptTipo0Selected() const = 0;  // "&Access": the source is an Access file
    virtual bool OptJet0Selected() const = 0;   // "Jet 3.5"
    virtual support::TextBoxArray& txtfields() = 0;
    virtual support::ListBoxControl& List1() = 0;
};

void Command2_Click(ConnectForm& form, support::FormObjects& objects);

}  // namespace connecting
