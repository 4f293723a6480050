/*
 * Registers all four database callbacks in one call, replacing the null defaults of the hooks.
 */
#include "engine/practice_db.h"

#include "config/lytecsql.h"
#include "engine/loop.h"

void installPracticeDbHooks() {
    PracticeDbHooks h;
    h.open = &openSQL;
    h.close = &closeSQL;
    h.catalog = &practiceDbCatalog;
    h.wanted = &practiceDbWanted;
    setPracticeDbHooks(h);
}
