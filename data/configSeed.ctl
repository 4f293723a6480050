// Rows put into a new embedded configuration database: the demo practice,
// its insurance and their parameters. Read only when the database is created.
<START_SEED_INSURANCE>
// insurance key, description
DEMOINS, Key Insurance Company
<END_SEED_INSURANCE>
<START_SEED_PRACTICE>
// practice key, description, folder, default (Y/N), last insurance,
// NPI pattern, remove ERA crossover (Y/N), practice-management catalog
DEMO, Demo Family Practice, demo, Y, DEMOINS, 9876543210, N, DemoPractice.db
<END_SEED_PRACTICE>
<START_SEED_CONFIG>
// practice key, insurance key, parameter file of "TAG: value" lines in this folder
DEMO, DEMOINS, demo.cfg
<END_SEED_CONFIG>
<START_SEED_VALUES>
// practice key, insurance key, tag, value: the demo bills' payments come
// from the embedded practice-management database DemoPractice.db
DEMO, DEMOINS, DLINKPAY, Y
DEMO, DEMOINS, SQLDATASOURCE, SQLITE
<END_SEED_VALUES>
