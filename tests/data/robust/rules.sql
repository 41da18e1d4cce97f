-- Rules for the robustness tests: tables 8 and 2, three department sheets
-- (全店, 国内, 国際) of one area each: rows 10..49, row codes in B, item names
-- in C, values in D, E, F; a row rule D + E = F and a column rule
-- (1) = (2) + (3), both exact. Forty rows per sheet give the keeping and the
-- recording enough writes to be interrupted at many points.
INSERT INTO AREA VALUES (1, 'QTRV008000', 1, 1, 'B,D,E,F,', '010049', '0,1,1,1,', '0,1,2,3,', 'C,', '');
INSERT INTO AREA VALUES (2, 'QTRV008000', 2, 1, 'B,D,E,F,', '010049', '0,1,1,1,', '0,1,2,3,', 'C,', '');
INSERT INTO AREA VALUES (3, 'QTRV008000', 3, 1, 'B,D,E,F,', '010049', '0,1,1,1,', '0,1,2,3,', 'C,', '');
INSERT INTO Gyo_Chk VALUES (1, 'QTRV008000', 1, 1, '0,1,2,3,', '0,1,1,-1,', '0,0,', '', NULL, '横計が一致しません', NULL, '[1]+[2]=[3]');
INSERT INTO Gyo_Chk VALUES (2, 'QTRV008000', 2, 1, '0,1,2,3,', '0,1,1,-1,', '0,0,', '', NULL, '横計が一致しません', NULL, '[1]+[2]=[3]');
INSERT INTO Gyo_Chk VALUES (3, 'QTRV008000', 3, 1, '0,1,2,3,', '0,1,1,-1,', '0,0,', '', NULL, '横計が一致しません', NULL, '[1]+[2]=[3]');
INSERT INTO Retu_Chk VALUES (1, 'QTRV008000', 1, 1, '1', '1,2,3,', 'D', '0,0,', 'G', 0, '縦計が一致しません', NULL, '(1)=(2)+(3)');
INSERT INTO Retu_Chk VALUES (2, 'QTRV008000', 2, 1, '1', '1,2,3,', 'D', '0,0,', 'G', 0, '縦計が一致しません', NULL, '(1)=(2)+(3)');
INSERT INTO Retu_Chk VALUES (3, 'QTRV008000', 3, 1, '1', '1,2,3,', 'D', '0,0,', 'G', 0, '縦計が一致しません', NULL, '(1)=(2)+(3)');
INSERT INTO AREA VALUES (1, 'QTRV002001', 1, 1, 'B,D,E,F,', '010049', '0,1,1,1,', '0,1,2,3,', 'C,', '');
INSERT INTO AREA VALUES (2, 'QTRV002001', 2, 1, 'B,D,E,F,', '010049', '0,1,1,1,', '0,1,2,3,', 'C,', '');
INSERT INTO AREA VALUES (3, 'QTRV002001', 3, 1, 'B,D,E,F,', '010049', '0,1,1,1,', '0,1,2,3,', 'C,', '');
INSERT INTO Gyo_Chk VALUES (1, 'QTRV002001', 1, 1, '0,1,2,3,', '0,1,1,-1,', '0,0,', '', NULL, '横計が一致しません', NULL, '[1]+[2]=[3]');
INSERT INTO Gyo_Chk VALUES (2, 'QTRV002001', 2, 1, '0,1,2,3,', '0,1,1,-1,', '0,0,', '', NULL, '横計が一致しません', NULL, '[1]+[2]=[3]');
INSERT INTO Gyo_Chk VALUES (3, 'QTRV002001', 3, 1, '0,1,2,3,', '0,1,1,-1,', '0,0,', '', NULL, '横計が一致しません', NULL, '[1]+[2]=[3]');
INSERT INTO Retu_Chk VALUES (1, 'QTRV002001', 1, 1, '1', '1,2,3,', 'D', '0,0,', 'G', 0, '縦計が一致しません', NULL, '(1)=(2)+(3)');
INSERT INTO Retu_Chk VALUES (2, 'QTRV002001', 2, 1, '1', '1,2,3,', 'D', '0,0,', 'G', 0, '縦計が一致しません', NULL, '(1)=(2)+(3)');
INSERT INTO Retu_Chk VALUES (3, 'QTRV002001', 3, 1, '1', '1,2,3,', 'D', '0,0,', 'G', 0, '縦計が一致しません', NULL, '(1)=(2)+(3)');

INSERT INTO Retu_Mei VALUES (1, '前期');
INSERT INTO Retu_Mei VALUES (2, '増減');
INSERT INTO Retu_Mei VALUES (3, '当期');

INSERT INTO user VALUES (1, '0123', 'テスト銀行', '2001H002', NULL);
INSERT INTO Version_Inf VALUES ('Corvel2002年3月期', '03');
