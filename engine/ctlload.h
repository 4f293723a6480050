// Loading the control-table set for a run: every table is emptied and read
// again from the standard files and from the files the parameters in force
// name, so each run has the tables of the selected practice and insurance.
#pragma once

// Empties and refills every control table and binds the functions. Never
// fails: each loader logs its own problems and leaves its table empty.
void loadCtlTbl();

// The practice table lives with the configuration database; the run's load
// reloads it through this hook when one is set.
void setPracticeTableReloadHook(void (*hook)());
