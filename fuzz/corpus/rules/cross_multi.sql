-- A rule text reaching every rule table: two areas, row and column rules,
-- a cross-table pair and a multi-table group, column names, the profile.
INSERT INTO AREA VALUES (1, 'QTRV001001', 1, 1, 'B,D,E,F,', '010020', '0,1,1,1,', '0,4,7,8,', 'C,', '015,');
INSERT INTO AREA VALUES (2, 'QTRV001001', 2, 1, 'B,D,E,F,', '010020', '0,1,1,1,', '0,4,7,8,', 'C,', '');
INSERT INTO Gyo_Chk VALUES (1, 'QTRV001001', 1, 1, '0,4,7,8,', '0,1,1,-1,', '0,0,', '', NULL, 'row', NULL, '[4]+[7]=[8]');
INSERT INTO Gyo_Chk VALUES (2, 'QTRV001001', 2, 1, '0,4,7,8,', '0,1,Yield,0,', '-1,1,', 'ZT003,', NULL, 'yield', 'note', 'f');
INSERT INTO Retu_Chk VALUES (1, 'QTRV001001', 1, 1, '1', '1,2,3,', 'D', '0,0,', 'G', 0, 'col', NULL, '(1)=(2)+(3)');
INSERT INTO Retu_Chk VALUES (2, 'QTRV001001', 1, 1, '2G', '4,5,ZT006,', '1,-1,-1,', 'Min,Max,', '7,', 3, 'col2', 'n', 'f');
INSERT INTO CrossCheck VALUES (1, 'QTRV001001', 1, 1, '3', 'A', NULL, '4', NULL, 'QTRV001001', 2, 1, '3', 'B', NULL, '4', NULL, 'cross', NULL, 'f', 1);
INSERT INTO Multi_Chk VALUES (1, 1, 'QTRV001001', 1, 1, '2', 'a', NULL, '4', 1, '0,0,', 'ON', 'multi', NULL, 'f', 2);
INSERT INTO Multi_Chk VALUES (1, 2, 'QTRV001001', 2, 1, '2', 'b', NULL, '4', -1, '0,0,', NULL, NULL, NULL, NULL, NULL);
INSERT INTO Retu_Mei VALUES (4, '当期');
INSERT INTO Retu_Mei VALUES (7, '前期');
INSERT INTO Retu_Mei VALUES (8, '増減');
INSERT INTO user VALUES (1, '0123', 'テスト銀行', '2001H002', NULL);
INSERT INTO Version_Inf VALUES ('Corvel2002年3月期', '03');
