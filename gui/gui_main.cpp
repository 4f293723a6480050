// The desktop program varnoquiste.
#include "gui/gui_app.h"

wxIMPLEMENT_APP(CVarnoquisteApp);
