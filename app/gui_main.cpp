// The desktop program varnoquiste.
#include "app/gui_app.h"

wxIMPLEMENT_APP(CVarnoquisteApp);
