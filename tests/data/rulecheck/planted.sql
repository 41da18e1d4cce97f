-- A rule text with the faults people make when they edit the rules by hand,
-- one of each kind; tallyscope rules check lists them as planted.expected.

INSERT INTO AREA VALUES (1, 'QTRV002001', 2, 1, 'B,D,E,F,G,', '005015', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
-- The same area again (a copy left behind): shadowed by ID 1.
INSERT INTO AREA VALUES (2, 'QTRV002001', 2, 1, 'B,D,E,F,G,', '005016', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
-- A row range typed with a dash, and a column number nobody named.
INSERT INTO AREA VALUES (3, 'QTRV002001', 3, 1, 'B,D,E,', '5-16', '0,1,1,', '0,1,9,', 'C,', '');

-- A missing trailing comma; a coefficient list one element short; a
-- hexadecimal digit past the list; a tolerance with one bound.
INSERT INTO Retu_Chk VALUES (1, 'QTRV002001', 2, 1, '1', '2,3,4,5,6,7', 'D', 'D', 'G', NULL, 'r', NULL, 'f');
INSERT INTO Retu_Chk VALUES (2, 'QTRV002001', 2, 1, '2', '1,2,8,9,', '1,-1,-1,', 'D', 'G', NULL, 'r', NULL, 'f');
INSERT INTO Retu_Chk VALUES (3, 'QTRV002001', 2, 1, '3', '11,1,10,', 'D3', 'D', 'G', NULL, 'r', NULL, 'f');
INSERT INTO Retu_Chk VALUES (4, 'QTRV002001', 2, 1, '4', '5,6,', '1,-1,', '0,', '3,', NULL, 'r', NULL, 'f');

-- A yield keyword on an area without the yield columns.
INSERT INTO Gyo_Chk VALUES (1, 'QTRV002001', 2, 1, '0,1,2,3,4,', '0,0,0,0,RIMAWARI,', 'D', '', NULL, 'r', NULL, 'f');

INSERT INTO Retu_Mei VALUES (0, 'コード');
INSERT INTO Retu_Mei VALUES (1, '当期');
INSERT INTO Retu_Mei VALUES (2, '前期');
INSERT INTO Retu_Mei VALUES (3, '増減額');
INSERT INTO Retu_Mei VALUES (4, '増減率');

-- A pair whose other side is a table that has no area.
INSERT INTO CrossCheck VALUES (1, 'QTRV002001', 2, 1, 3, 'a', 'b', 1, '', 'QTRV001001', 2, 1, 5, 'c', 'd', 1, '', 'm', NULL, 'f', 0);

-- A group whose range has one bound.
INSERT INTO Multi_Chk VALUES (1, 1, 'QTRV002001', 2, 1, 5, 'a', 'b', 1, 1, '0,', '', 'm', NULL, 'f', 0);
INSERT INTO Multi_Chk VALUES (1, 2, 'QTRV002001', 2, 1, 6, 'a', 'b', 1, -1, '0,', '', 'm', NULL, 'f', 0);

INSERT INTO user VALUES (1, '0123', 'テスト銀行', '2001H002', NULL);
INSERT INTO Version_Inf VALUES ('Corvel2002年3月期', '03');
