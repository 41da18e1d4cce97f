-- Written by hand for the keeping tests: table 2 with two areas on one
-- worksheet, area 1 (rows 10..12) and area 2 (rows 20..22), row codes in B,
-- item names in C, values in D, E, F (columns 1, 2, 3). One cross-table rule
-- within the table: side 1 is area 2, side 2 is area 1 (code 1, column 1),
-- so area 1 is checked before anything of the table is kept, and area 2 is
-- kept at once after its check.
INSERT INTO AREA VALUES (1, 'QTRV002001', 1, 1, 'B,D,E,F,', '010012', '0,1,1,1,', '0,1,2,3,', 'C,', '');
INSERT INTO AREA VALUES (2, 'QTRV002001', 1, 2, 'B,D,E,F,', '020022', '0,1,1,1,', '0,1,2,3,', 'C,', '');
INSERT INTO CrossCheck VALUES (1, 'QTRV002001', 1, 2, 1, 'エリア2', '', 1, '', 'QTRV002001', 1, 1, 1, 'エリア1', '', 1, '', '（エリア2 & エリア1）', 'エリア2の前期はエリア1の前期と同じです。', 'エリア2＝エリア1', 0);

INSERT INTO Retu_Mei VALUES (1, '前期');
INSERT INTO Retu_Mei VALUES (2, '増減');
INSERT INTO Retu_Mei VALUES (3, '当期');

INSERT INTO user VALUES (1, '0123', 'テスト銀行', '2001H002', NULL);
INSERT INTO Version_Inf VALUES ('Corvel2002年3月期', '03');
