// The desktop program varnoquiste.
#include "gui/varnoquiste_app.h"

wxIMPLEMENT_APP(CVarnoquisteApp);
