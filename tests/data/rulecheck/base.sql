-- A small rule database without problems, to which each test case adds one
-- faulty row. It uses every form the checker must accept: a key column left
-- out of the row-code list, excluded sheet rows, coefficients in the D form
-- with a hexadecimal digit, the tokens Max, Min and ZT, a calculation
-- keyword in the place of its column, a cross-table pair, an ordinary and a
-- special multi-table group.

-- Area 1: columns 1..4 (当期, 前期, 増減額, 増減率) in D..G, rows 5..9.
INSERT INTO AREA VALUES (1, 'QTRV001001', 2, 1, 'B,D,E,F,G,', '005009', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
-- Area 2: the yield columns 5..7 in D..F, rows 12..15 without row 14 (3 rows).
INSERT INTO AREA VALUES (2, 'QTRV001001', 2, 2, 'B,D,E,F,', '012015', '0,1,1,0,', '0,5,6,7,', 'C,D,', '14,');
-- A disabled area is not looked at.
INSERT INTO AREA VALUES (-3, 'QTRV001001', 2, 1, 'B', '', '', '', '', '');

INSERT INTO Retu_Chk VALUES (1, 'QTRV001001', 2, 1, '1', '5,1,2,3,4,', 'D', 'D', 'G', NULL, 'r', NULL, 'f');
INSERT INTO Retu_Chk VALUES (2, 'QTRV001001', 2, 1, '2H', 'ZT005,1,2,4.1,', 'D3', '0,Max,', '3,', NULL, 'r', NULL, 'f');
INSERT INTO Retu_Chk VALUES (3, 'QTRV001001', 2, 2, '1', 'ZT003,', '1,', 'Min,ZT001,', '5,6,', NULL, 'r', NULL, 'f');
INSERT INTO Retu_Chk VALUES (-4, 'QTRV009000', 2, 1, '1', '5', 'D9', 'x', 'y', NULL, 'r', NULL, 'f');

INSERT INTO Gyo_Chk VALUES (1, 'QTRV001001', 2, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, 'r', NULL, 'f');
INSERT INTO Gyo_Chk VALUES (2, 'QTRV001001', 2, 2, '0,5,6,7,', '0,0,0,RIMAWARI,', '-1,1,', '2,ZT002,', NULL, 'r', NULL, 'f');

INSERT INTO Retu_Mei VALUES (0, 'コード');
INSERT INTO Retu_Mei VALUES (1, '当期');
INSERT INTO Retu_Mei VALUES (2, '前期');
INSERT INTO Retu_Mei VALUES (3, '増減額');
INSERT INTO Retu_Mei VALUES (4, '増減率');
INSERT INTO Retu_Mei VALUES (5, '平均残高');
INSERT INTO Retu_Mei VALUES (6, '利息');
INSERT INTO Retu_Mei VALUES (7, '利回り');

INSERT INTO CrossCheck VALUES (1, 'QTRV001001', 2, 1, 5, 'a', 'b', 1, '', 'QTRV001001', 2, 2, 0.1, 'c', 'd', 5, 'B', 'm', NULL, 'f', 0);
INSERT INTO CrossCheck VALUES (-2, 'QTRV009000', 9, 9, 1.25, 'a', 'b', 99, 'x', '', NULL, NULL, NULL, 'c', 'd', NULL, 'y', 'm', NULL, 'f', 0);

INSERT INTO Multi_Chk VALUES (1, 1, 'QTRV001001', 2, 1, 5, 'a', 'b', 1, 1, 'D', '', 'm', NULL, 'f', 0);
INSERT INTO Multi_Chk VALUES (1, 2, 'QTRV001001', 2, 2, 12, 'a', 'b', 5, -1, 'D', 'B', 'm', NULL, 'f', 0);
INSERT INTO Multi_Chk VALUES (2, 1, 'QTRV001001', 2, 1, 1, 'a', 'b', 1, 1, '0,Max,', 'Z', 'm', NULL, 'f', 0);
INSERT INTO Multi_Chk VALUES (2, 2, 'QTRV001001', 2, 1, 2, 'a', 'b', 1, -1, '0,Max,', '', 'm', NULL, 'f', 0);
-- A special group: a subtotal level, the power of ten, a reference level and the ratio with a range.
INSERT INTO Multi_Chk VALUES (3, 1, 'QTRV001001', 2, 1, 1, 'a', 'b', 1, 1, 0.5, '', 'm', NULL, 'f', 0);
INSERT INTO Multi_Chk VALUES (3, 1, 'SubTotal', 0, 0, 0, 'a', 'b', 0, 1, 0.5, '', 'm', NULL, 'f', 0);
INSERT INTO Multi_Chk VALUES (3, 2, 'Tokusyu', 0, 0, 0, 'a', 'b', 0, 1, 0, '2', 'm', NULL, 'f', 0);
INSERT INTO Multi_Chk VALUES (3, 3, 'QTRV001001', 2, 2, 12, 'a', 'b', 5, -1, 0.5, '*', 'm', NULL, 'f', 0);
INSERT INTO Multi_Chk VALUES (3, 4, 'QTRV001001', 2, 2, 13, 'a', 'b', 7, -1, '0.99,1.01,', '', 'm', NULL, 'f', 0);
INSERT INTO Multi_Chk VALUES (-4, 1, 'SubTotal', 0, 0, 0, 'a', 'b', 0, 'x', 'y', 'z', 'm', NULL, 'f', 0);

INSERT INTO user VALUES (1, '0123', 'テスト銀行', '2001H002', NULL);
INSERT INTO Version_Inf VALUES ('Corvel2002年3月期', '03');
