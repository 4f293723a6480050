-- Rows of the demo practice-management database (tables:
-- config/sql/practice/practice_tables.sql), for the two bills of
-- demo837.txt (bill numbers 101 and 102 of BHT03).
INSERT INTO "transaction code" ("code", "type") VALUES
  ('CHG', 0), ('INSPRI', 2), ('INSSEC', 6), ('PATPAY', 9), ('ADJ', 8);
INSERT INTO "custom field definition" ("field id", "table type", "sort order") VALUES (1, 5, 2);
INSERT INTO "billing detail" ("unique id", "billing", "item", "sub item", "print detail", "CPT code",
    "transaction code", "extended", "detail note", "service date 1") VALUES
  (10101, 101, 1, 0, 1, '99213', 'CHG', 40.00, NULL, '2026-12-03'),
  (10102, 101, 1, 1, 0, NULL, 'INSPRI', -28.00, 'PR01    10.00 Deduct', '2026-12-15'),
  (10103, 101, 1, 2, 0, NULL, 'ADJ', -2.00, NULL, '2026-12-15'),
  (10201, 101, 2, 0, 1, '87070', 'CHG', 60.00, NULL, '2026-12-03'),
  (10202, 101, 2, 1, 0, NULL, 'INSPRI', -48.00, NULL, '2026-12-15'),
  (10301, 102, 1, 0, 1, '99214', 'CHG', 75.50, NULL, '2026-12-03');
INSERT INTO "Address" ("Code") VALUES ('MAIN');
