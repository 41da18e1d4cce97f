-- Rules for the findings report's tests: table 6 (QTRV006001) with a cover
-- sheet (表紙) and the three department sheets (全店, 国内, 国際), which the
-- inter-department check compares. Each department sheet has one area (rows
-- 10..12, row codes 1..3 in column B, item names in C, 当期 D, 前期 E,
-- 増減額 F, 増減率 G) with a column rule (1) = (2) + (3), carrying a note, and
-- a row rule 当期 - 前期 - 増減額 = 0 with the growth-rate calculation; the
-- cover's one-row area must equal the 合計 of 全店 (a cross-table pair).
INSERT INTO AREA VALUES (1, 'QTRV006001', 1, 1, 'B,D,', '010010', '0,1,', '0,1,', 'C,', '');
INSERT INTO AREA VALUES (2, 'QTRV006001', 2, 1, 'B,D,E,F,G,', '010012', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (3, 'QTRV006001', 3, 1, 'B,D,E,F,G,', '010012', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (4, 'QTRV006001', 4, 1, 'B,D,E,F,G,', '010012', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO Retu_Chk VALUES (1, 'QTRV006001', 2, 1, '1', '1,2,3,', 'D', '0,0,', 'G', NULL, '合計が内訳の合計と一致しません。', '内訳の記入漏れ & 重複に注意', '合計＝国債＋地方債');
INSERT INTO Retu_Chk VALUES (1, 'QTRV006001', 3, 1, '1', '1,2,3,', 'D', '0,0,', 'G', NULL, '合計が内訳の合計と一致しません。', '内訳の記入漏れ & 重複に注意', '合計＝国債＋地方債');
INSERT INTO Retu_Chk VALUES (1, 'QTRV006001', 4, 1, '1', '1,2,3,', 'D', '0,0,', 'G', NULL, '合計が内訳の合計と一致しません。', '内訳の記入漏れ & 重複に注意', '合計＝国債＋地方債');
INSERT INTO Gyo_Chk VALUES (1, 'QTRV006001', 2, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が<増減額>と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (2, 'QTRV006001', 3, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が<増減額>と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (3, 'QTRV006001', 4, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が<増減額>と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO CrossCheck VALUES (1, 'QTRV006001', 1, 1, 1, '表紙', '合計', 1, '', 'QTRV006001', 2, 1, 1, '全店', '合計', 1, '', '（表紙の合計 & 全店の合計）', '表紙は<全店>の写しです。', '表紙の合計＝全店の合計', 0);

INSERT INTO Retu_Mei VALUES (1, '当期');
INSERT INTO Retu_Mei VALUES (2, '前期');
INSERT INTO Retu_Mei VALUES (3, '増減額');
INSERT INTO Retu_Mei VALUES (4, '増減率');

INSERT INTO user VALUES (1, '0123', 'テスト銀行', '2001H002', NULL);
INSERT INTO Version_Inf VALUES ('Corvel2002年3月期', '03');
