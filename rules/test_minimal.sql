-- A small rule text for the tests: two areas of table 2 (sheet 1), a
-- disabled area, a duplicate area key, column and row rules given out of
-- their rule-number order, column names, one cross-table pair, one
-- multi-table group, the profile row and the edition.

-- AREA: ID, Hyo_ID, Sheet_No, Area_No, column letters, row range,
-- column kinds, column numbers, item-name columns, skipped rows
INSERT INTO AREA VALUES (-1, 'QTRV002001', 1, 1, 'Z,', '001002', '0,', '0,', 'Z,', NULL);
INSERT INTO AREA VALUES (1, 'QTRV002001', 1, 1, 'B,D,E,F,', '010030', '0,1,1,1,', '0,1,2,3,', 'C,', '');
INSERT INTO AREA VALUES (2, 'QTRV002001', 1, 2, 'B,D,E,', '040050', '0,1,1,', '0,1,2,', 'C,', '45,');
INSERT INTO AREA VALUES (3, 'QTRV002001', 1, 1, 'X,', '999999', '0,', '0,', 'X,', NULL);
INSERT INTO AREA VALUES (4, 'QTRV001001', 1, 1, 'B,D,', '010020', '0,1,', '0,1,', 'C,', NULL);

-- Retu_Chk: ID, Hyo_ID, Sheet_No, Area_No, CODE, row codes, coefficients,
-- tolerance, exempt columns, advice number, reason, note, formula
INSERT INTO Retu_Chk VALUES (20, 'QTRV002001', 1, 1, '1', '1,2,3,', '1,1,-1,', 'D', 'G', 12, '合計が一致しません', NULL, '(1)+(2)=(3)');
INSERT INTO Retu_Chk VALUES (10, 'QTRV002001', 1, 1, '2G', '4,5,', '1,-1,', '0,0,', '2,', 11, '内訳の不一致', '注意', '(4)=(5)');
INSERT INTO Retu_Chk VALUES (-10, 'QTRV002001', 1, 1, '9', '1,', '1,', 'D', 'G', 99, 'disabled', NULL, NULL);
INSERT INTO Retu_Chk VALUES (5, 'QTRV002001', 1, 2, '1', '1,2,', '1,-1,', 'D', 'G', NULL, 'area 2', NULL, NULL);

-- Gyo_Chk: ID, Hyo_ID, Sheet_No, Area_No, column numbers, coefficients,
-- tolerance, excluded row codes, p8, reason, note, formula
INSERT INTO Gyo_Chk VALUES (2, 'QTRV002001', 1, 1, '1,2,3,', '1,1,-1,', 'D', '7,', 'x', '列の合計', NULL, '[1]+[2]=[3]');
INSERT INTO Gyo_Chk VALUES (1, 'QTRV002001', 1, 1, '1,3,', '1,-1,', '0,0,', '', NULL, '行の関係', '備考', '[1]=[3]');

-- Retu_Mei: column number, name
INSERT INTO Retu_Mei VALUES (1, '貸出金');
INSERT INTO Retu_Mei VALUES (2, 'O''Brien"; DROP TABLE AREA; --');
INSERT INTO Retu_Mei VALUES (3, '合計');
INSERT INTO Retu_Mei VALUES (1, 'shadowed');

-- CrossCheck: 21 values, side 1 then side 2, message, note, formula, advice
INSERT INTO CrossCheck VALUES (1, 'QTRV002001', 1, 1, 3.1, '利益', '資金運用収益', 1, 'B', 'QTRV001001', 1, 1, 3, '総括', '資金運用収益', 1, '', '（利益の内訳）', '注', '式', 21);

-- Multi_Chk: 16 values per member
INSERT INTO Multi_Chk VALUES (1, 1, 'QTRV002001', 1, 1, 3, '利益', '経常収益', 1, 1, 'D', '', 'メッセージ', '注', '式', 0);
INSERT INTO Multi_Chk VALUES (1, 2, 'QTRV001001', 1, 1, 3, '総括', '経常収益', 1, -1, 'D', 'B', 'メッセージ', '注', '式', 0);

INSERT INTO user VALUES (1, '0123', 'テスト銀行', '2001H002', '/srv/reports');
INSERT INTO Version_Inf VALUES ('Corvel2002年3月期', '03');
