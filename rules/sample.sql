-- The rules of the bundled sample institution (みなと中央銀行, code 0123):
-- tables 1, 2, 3, 4-1, 4-2, 5, 6, 7, 11 and 13 of the settlement status
-- report, as the sample workbooks in samples/workbooks/ lay them out.
--
-- Every data sheet puts the row code in column B and the item name in
-- column C; amounts and rates follow from column D. Most areas carry the
-- report's columns 1 当期, 2 前期, 3 増減額 and 4 増減率 in D, E, F, G; the
-- yield pages carry 5 平均残高, 6 利息, 7 利回り; table 7 the provision
-- columns 42, 38, 43; table 11 the capital columns 48, 49, 50 and the risk
-- asset columns 54, 55, 56; table 13 the credit columns 71 to 74.
--
-- Worksheet 1 of every workbook is the cover with the identification block;
-- only table 2 has an area there. Rules key on sheet number, so a rule that
-- holds on each department sheet is written once per sheet.

-- ===================================================================== AREA
-- ID, Hyo_ID, Sheet_No, Area_No, column letters (key column first), row
-- range (first and last row, three digits each), column kinds (1: column
-- checks apply), column numbers, item-name columns, skipped sheet rows.

-- Table 1 総括表: 全店 (2) and 国内 (3); areas 収益, 費用, 利益.
INSERT INTO AREA VALUES (1, 'QTRV001001', 2, 1, 'B,D,E,F,G,', '005009', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (2, 'QTRV001001', 2, 2, 'B,D,E,F,G,', '012017', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (3, 'QTRV001001', 2, 3, 'B,D,E,F,G,', '020026', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (4, 'QTRV001001', 3, 1, 'B,D,E,F,G,', '005009', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (5, 'QTRV001001', 3, 2, 'B,D,E,F,G,', '012017', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (6, 'QTRV001001', 3, 3, 'B,D,E,F,G,', '020026', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');

-- Table 2 利益の内訳: 表紙 (1) main figures, 全店 (2), 全店（２） (3), 国内 (4), 国際 (5).
INSERT INTO AREA VALUES (11, 'QTRV002001', 1, 1, 'B,D,E,F,G,', '018022', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (12, 'QTRV002001', 2, 1, 'B,D,E,F,G,', '005015', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (13, 'QTRV002001', 3, 1, 'B,D,E,F,G,', '005008', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (14, 'QTRV002001', 4, 1, 'B,D,E,F,G,', '005015', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (15, 'QTRV002001', 5, 1, 'B,D,E,F,G,', '005015', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');

-- Table 3 損失の内訳: 全店 (2), 全店（２） (3), 国内 (4), 国際 (5).
INSERT INTO AREA VALUES (21, 'QTRV003001', 2, 1, 'B,D,E,F,G,', '005016', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (22, 'QTRV003001', 3, 1, 'B,D,E,F,G,', '005007', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (23, 'QTRV003001', 4, 1, 'B,D,E,F,G,', '005016', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (24, 'QTRV003001', 5, 1, 'B,D,E,F,G,', '005016', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');

-- Table 4-1 主要勘定（１）資産: 全店 (2), 全店（利回り） (3), 国内 (4), 国際 (5), 海外 (6).
INSERT INTO AREA VALUES (31, 'QTRV004101', 2, 1, 'B,D,E,F,G,', '005015', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (32, 'QTRV004101', 3, 1, 'B,D,E,F,', '005008', '0,1,1,0,', '0,5,6,7,', 'C,', '');
INSERT INTO AREA VALUES (33, 'QTRV004101', 4, 1, 'B,D,E,F,G,', '005015', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (34, 'QTRV004101', 5, 1, 'B,D,E,F,G,', '005015', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (35, 'QTRV004101', 6, 1, 'B,D,E,F,G,', '005015', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');

-- Table 4-2 主要勘定（２）負債・資本 (part 2, QTRV004202, uses these rules too):
-- 全店 (2) with the capital as area 2, 国内 (4), 国際 (6), each followed by its yields (3, 5, 7).
INSERT INTO AREA VALUES (41, 'QTRV004201', 2, 1, 'B,D,E,F,G,', '005013', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (42, 'QTRV004201', 2, 2, 'B,D,E,F,G,', '017022', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (43, 'QTRV004201', 3, 1, 'B,D,E,F,', '005008', '0,1,1,0,', '0,5,6,7,', 'C,', '');
INSERT INTO AREA VALUES (44, 'QTRV004201', 4, 1, 'B,D,E,F,G,', '005013', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (45, 'QTRV004201', 5, 1, 'B,D,E,F,', '005008', '0,1,1,0,', '0,5,6,7,', 'C,', '');
INSERT INTO AREA VALUES (46, 'QTRV004201', 6, 1, 'B,D,E,F,G,', '005013', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (47, 'QTRV004201', 7, 1, 'B,D,E,F,', '005008', '0,1,1,0,', '0,5,6,7,', 'C,', '');

-- Table 5 商品有価証券・収支内訳表: 全店 (2), 国内 (3), 国際 (5); sheet 4 holds notes only.
INSERT INTO AREA VALUES (51, 'QTRV005001', 2, 1, 'B,D,E,F,G,', '005008', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (52, 'QTRV005001', 3, 1, 'B,D,E,F,G,', '005008', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (53, 'QTRV005001', 5, 1, 'B,D,E,F,G,', '005008', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');

-- Table 6 商品有価証券・主要勘定残高: 全店 (2), 国内 (3), 国際 (4).
INSERT INTO AREA VALUES (61, 'QTRV006001', 2, 1, 'B,D,E,F,G,', '005009', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (62, 'QTRV006001', 3, 1, 'B,D,E,F,G,', '005009', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (63, 'QTRV006001', 4, 1, 'B,D,E,F,G,', '005009', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');

-- Table 7 貸倒引当金: the provisions (2), the provision rates (3), and the two
-- provision-limit sheets (4, 5) whose fixed cells the program recomputes.
-- Their areas skip the blank rows between the lines.
INSERT INTO AREA VALUES (71, 'QTRV007000', 2, 1, 'B,D,E,F,G,', '005008', '0,1,1,1,0,', '0,1,2,3,4,', 'C,', '');
INSERT INTO AREA VALUES (72, 'QTRV007000', 3, 1, 'B,D,E,F,', '005007', '0,1,1,0,', '0,42,38,43,', 'C,', '');
INSERT INTO AREA VALUES (73, 'QTRV007000', 4, 1, 'B,L,', '013019', '0,1,', '0,1,', 'C,', '17,18,');
INSERT INTO AREA VALUES (74, 'QTRV007000', 4, 2, 'B,D,I,L,', '033042', '0,0,0,1,', '0,81,82,83,', 'C,', '35,36,38,39,41,');
INSERT INTO AREA VALUES (75, 'QTRV007000', 5, 1, 'B,L,', '013019', '0,1,', '0,1,', 'C,', '17,18,');
INSERT INTO AREA VALUES (76, 'QTRV007000', 5, 2, 'B,D,L,', '028039', '0,0,1,', '0,81,83,', 'C,', '30,31,32,34,35,36,38,');

-- Table 11 単体自己資本比率: own capital (2); risk assets and the ratio (3).
INSERT INTO AREA VALUES (111, 'QTRV011000', 2, 1, 'B,D,E,F,', '005008', '0,1,1,1,', '0,48,49,50,', 'C,', '');
INSERT INTO AREA VALUES (112, 'QTRV011000', 3, 1, 'B,D,E,F,', '005010', '0,0,1,1,', '0,54,55,56,', 'C,', '');
INSERT INTO AREA VALUES (113, 'QTRV011000', 3, 2, 'B,D,E,F,', '014015', '0,1,0,0,', '0,48,49,50,', 'C,', '');

-- Table 13 大口与信情報: the borrower list (its first row the total, which has
-- no number of its own) and the own capital in H4.
INSERT INTO AREA VALUES (131, 'QTRV013000', 2, 1, 'A,E,F,G,', '005015', '0,1,1,1,', '0,71,72,73,', 'B,', '');
INSERT INTO AREA VALUES (132, 'QTRV013000', 2, 2, 'A,H,', '004004', '0,1,', '0,74,', 'G,', '');

-- ================================================================= Retu_Chk
-- Column rules: ID, Hyo_ID, Sheet_No, Area_No, CODE (a final G: part 2 only,
-- H: part 1 only), row codes, coefficients ("D" and hex digits: the first
-- code +1, the others -1, each digit's position +1), tolerance ("D": the
-- rounding of the terms), exempt column numbers ("G": none), advice number,
-- reason, note, formula.

-- Table 1, on 全店 (2) and 国内 (3) alike.
-- 経常収益 is the sum of the four income lines.
INSERT INTO Retu_Chk VALUES (1, 'QTRV001001', 2, 1, '1', '5,1,2,3,4,', 'D', 'D', 'G', NULL, '経常収益が内訳の合計と一致しません。', NULL, '経常収益＝資金運用収益＋役務取引等収益＋その他業務収益＋その他経常収益');
INSERT INTO Retu_Chk VALUES (1, 'QTRV001001', 3, 1, '1', '5,1,2,3,4,', 'D', 'D', 'G', NULL, '経常収益が内訳の合計と一致しません。', NULL, '経常収益＝資金運用収益＋役務取引等収益＋その他業務収益＋その他経常収益');
-- 経常費用 is the sum of the five expense lines.
INSERT INTO Retu_Chk VALUES (2, 'QTRV001001', 2, 2, '1', '6,1,2,3,4,5,', 'D', 'D', 'G', NULL, '経常費用が内訳の合計と一致しません。', NULL, '経常費用＝資金調達費用＋役務取引等費用＋その他業務費用＋営業経費＋その他経常費用');
INSERT INTO Retu_Chk VALUES (2, 'QTRV001001', 3, 2, '1', '6,1,2,3,4,5,', 'D', 'D', 'G', NULL, '経常費用が内訳の合計と一致しません。', NULL, '経常費用＝資金調達費用＋役務取引等費用＋その他業務費用＋営業経費＋その他経常費用');
-- 税引前当期純利益 = 経常利益 + 特別利益 - 特別損失 (explicit coefficients).
INSERT INTO Retu_Chk VALUES (3, 'QTRV001001', 2, 3, '1', '4,1,2,3,', '1,-1,-1,1,', 'D', 'G', NULL, '税引前当期純利益の計算が合いません。', NULL, '税引前当期純利益＝経常利益＋特別利益－特別損失');
INSERT INTO Retu_Chk VALUES (3, 'QTRV001001', 3, 3, '1', '4,1,2,3,', '1,-1,-1,1,', 'D', 'G', NULL, '税引前当期純利益の計算が合いません。', NULL, '税引前当期純利益＝経常利益＋特別利益－特別損失');
-- 当期純利益 = 税引前当期純利益 - 法人税等, exactly.
INSERT INTO Retu_Chk VALUES (4, 'QTRV001001', 2, 3, '2', '6,4,5,', '1,-1,1,', '0,0,', 'G', NULL, '当期純利益の計算が合いません。', '端数の調整はできません。', '当期純利益＝税引前当期純利益－法人税、住民税及び事業税');
INSERT INTO Retu_Chk VALUES (4, 'QTRV001001', 3, 3, '2', '6,4,5,', '1,-1,1,', '0,0,', 'G', NULL, '当期純利益の計算が合いません。', '端数の調整はできません。', '当期純利益＝税引前当期純利益－法人税、住民税及び事業税');

-- Table 2, 表紙: the main figures. 業務収益 includes 資金運用収益, which
-- includes the two "うち" lines: a part never exceeds its whole, except in the
-- change column (3), which is exempt.
INSERT INTO Retu_Chk VALUES (11, 'QTRV002001', 1, 1, '1', '2,3,', '1,-1,', '0,Max,', '3,', NULL, '資金運用収益が業務収益を超えています。', NULL, '業務収益≧資金運用収益');
INSERT INTO Retu_Chk VALUES (12, 'QTRV002001', 1, 1, '2', '3,4,5,', '1,-1,-1,', '0,Max,', '3,', NULL, '「うち」の合計が資金運用収益を超えています。', NULL, '資金運用収益≧うち貸出金利息＋うち有価証券利息配当金');
-- Table 2, 全店 (2), 国内 (4), 国際 (5): the income breakdown adds up.
INSERT INTO Retu_Chk VALUES (13, 'QTRV002001', 2, 1, '1', '2,3,4,5,6,7,', 'D', 'D', 'G', NULL, '資金運用収益が内訳の合計と一致しません。', NULL, '資金運用収益＝貸出金利息＋有価証券利息配当金＋コールローン利息＋預け金利息＋その他の受入利息');
INSERT INTO Retu_Chk VALUES (14, 'QTRV002001', 2, 1, '2', '1,2,8,9,', 'D', 'D', 'G', NULL, '業務収益が内訳の合計と一致しません。', NULL, '業務収益＝資金運用収益＋役務取引等収益＋その他業務収益');
INSERT INTO Retu_Chk VALUES (15, 'QTRV002001', 2, 1, '3', '11,1,10,', 'D', 'D', 'G', NULL, '経常収益が内訳の合計と一致しません。', NULL, '経常収益＝業務収益＋その他経常収益');
INSERT INTO Retu_Chk VALUES (13, 'QTRV002001', 4, 1, '1', '2,3,4,5,6,7,', 'D', 'D', 'G', NULL, '資金運用収益が内訳の合計と一致しません。', NULL, '資金運用収益＝貸出金利息＋有価証券利息配当金＋コールローン利息＋預け金利息＋その他の受入利息');
INSERT INTO Retu_Chk VALUES (14, 'QTRV002001', 4, 1, '2', '1,2,8,9,', 'D', 'D', 'G', NULL, '業務収益が内訳の合計と一致しません。', NULL, '業務収益＝資金運用収益＋役務取引等収益＋その他業務収益');
INSERT INTO Retu_Chk VALUES (15, 'QTRV002001', 4, 1, '3', '11,1,10,', 'D', 'D', 'G', NULL, '経常収益が内訳の合計と一致しません。', NULL, '経常収益＝業務収益＋その他経常収益');
INSERT INTO Retu_Chk VALUES (13, 'QTRV002001', 5, 1, '1', '2,3,4,5,6,7,', 'D', 'D', 'G', NULL, '資金運用収益が内訳の合計と一致しません。', NULL, '資金運用収益＝貸出金利息＋有価証券利息配当金＋コールローン利息＋預け金利息＋その他の受入利息');
INSERT INTO Retu_Chk VALUES (14, 'QTRV002001', 5, 1, '2', '1,2,8,9,', 'D', 'D', 'G', NULL, '業務収益が内訳の合計と一致しません。', NULL, '業務収益＝資金運用収益＋役務取引等収益＋その他業務収益');
INSERT INTO Retu_Chk VALUES (15, 'QTRV002001', 5, 1, '3', '11,1,10,', 'D', 'D', 'G', NULL, '経常収益が内訳の合計と一致しません。', NULL, '経常収益＝業務収益＋その他経常収益');
-- Table 2, 全店（２）: 特別利益計 is the sum of its lines.
INSERT INTO Retu_Chk VALUES (16, 'QTRV002001', 3, 1, '1', '4,1,2,3,', 'D', 'D', 'G', NULL, '特別利益計が内訳の合計と一致しません。', NULL, '特別利益計＝固定資産処分益＋償却債権取立益＋その他の特別利益');

-- Table 3, 全店 (2), 国内 (4), 国際 (5): the expense breakdown adds up.
INSERT INTO Retu_Chk VALUES (21, 'QTRV003001', 2, 1, '1', '2,3,4,5,6,7,', 'D', 'D', 'G', NULL, '資金調達費用が内訳の合計と一致しません。', NULL, '資金調達費用＝預金利息＋譲渡性預金利息＋コールマネー利息＋借用金利息＋その他の支払利息');
INSERT INTO Retu_Chk VALUES (22, 'QTRV003001', 2, 1, '2', '1,2,8,9,', 'D', 'D', 'G', NULL, '業務費用が内訳の合計と一致しません。', NULL, '業務費用＝資金調達費用＋役務取引等費用＋その他業務費用');
INSERT INTO Retu_Chk VALUES (23, 'QTRV003001', 2, 1, '3', '12,1,10,11,', 'D', 'D', 'G', NULL, '経常費用が内訳の合計と一致しません。', NULL, '経常費用＝業務費用＋営業経費＋その他経常費用');
INSERT INTO Retu_Chk VALUES (21, 'QTRV003001', 4, 1, '1', '2,3,4,5,6,7,', 'D', 'D', 'G', NULL, '資金調達費用が内訳の合計と一致しません。', NULL, '資金調達費用＝預金利息＋譲渡性預金利息＋コールマネー利息＋借用金利息＋その他の支払利息');
INSERT INTO Retu_Chk VALUES (22, 'QTRV003001', 4, 1, '2', '1,2,8,9,', 'D', 'D', 'G', NULL, '業務費用が内訳の合計と一致しません。', NULL, '業務費用＝資金調達費用＋役務取引等費用＋その他業務費用');
INSERT INTO Retu_Chk VALUES (23, 'QTRV003001', 4, 1, '3', '12,1,10,11,', 'D', 'D', 'G', NULL, '経常費用が内訳の合計と一致しません。', NULL, '経常費用＝業務費用＋営業経費＋その他経常費用');
INSERT INTO Retu_Chk VALUES (21, 'QTRV003001', 5, 1, '1', '2,3,4,5,6,7,', 'D', 'D', 'G', NULL, '資金調達費用が内訳の合計と一致しません。', NULL, '資金調達費用＝預金利息＋譲渡性預金利息＋コールマネー利息＋借用金利息＋その他の支払利息');
INSERT INTO Retu_Chk VALUES (22, 'QTRV003001', 5, 1, '2', '1,2,8,9,', 'D', 'D', 'G', NULL, '業務費用が内訳の合計と一致しません。', NULL, '業務費用＝資金調達費用＋役務取引等費用＋その他業務費用');
INSERT INTO Retu_Chk VALUES (23, 'QTRV003001', 5, 1, '3', '12,1,10,11,', 'D', 'D', 'G', NULL, '経常費用が内訳の合計と一致しません。', NULL, '経常費用＝業務費用＋営業経費＋その他経常費用');
-- Table 3, 全店（２）: 特別損失計 is the sum of its lines.
INSERT INTO Retu_Chk VALUES (24, 'QTRV003001', 3, 1, '1', '3,1,2,', 'D', 'D', 'G', NULL, '特別損失計が内訳の合計と一致しません。', NULL, '特別損失計＝固定資産処分損＋その他の特別損失');

-- Table 4-1, 全店 (2), 国内 (4), 国際 (5), 海外 (6): the assets less the
-- provision make 資産の部合計 ("うち" line 6 is not added); "うち金融機関貸付金"
-- does not exceed 貸出金, except in the change column (3), where a part may
-- grow while the whole shrinks.
INSERT INTO Retu_Chk VALUES (31, 'QTRV004101', 2, 1, '1', '11,1,2,3,4,5,7,8,9,10,', '1,-1,-1,-1,-1,-1,-1,-1,-1,1,', 'D', 'G', NULL, '資産の部合計が内訳の合計と一致しません。', '貸倒引当金は控除します。', '資産の部合計＝各資産の合計－貸倒引当金');
INSERT INTO Retu_Chk VALUES (32, 'QTRV004101', 2, 1, '2', '5,6,', '1,-1,', '0,Max,', '3,', NULL, 'うち金融機関貸付金が貸出金を超えています。', NULL, '貸出金≧うち金融機関貸付金');
INSERT INTO Retu_Chk VALUES (31, 'QTRV004101', 4, 1, '1', '11,1,2,3,4,5,7,8,9,10,', '1,-1,-1,-1,-1,-1,-1,-1,-1,1,', 'D', 'G', NULL, '資産の部合計が内訳の合計と一致しません。', '貸倒引当金は控除します。', '資産の部合計＝各資産の合計－貸倒引当金');
INSERT INTO Retu_Chk VALUES (32, 'QTRV004101', 4, 1, '2', '5,6,', '1,-1,', '0,Max,', '3,', NULL, 'うち金融機関貸付金が貸出金を超えています。', NULL, '貸出金≧うち金融機関貸付金');
INSERT INTO Retu_Chk VALUES (31, 'QTRV004101', 5, 1, '1', '11,1,2,3,4,5,7,8,9,10,', '1,-1,-1,-1,-1,-1,-1,-1,-1,1,', 'D', 'G', NULL, '資産の部合計が内訳の合計と一致しません。', '貸倒引当金は控除します。', '資産の部合計＝各資産の合計－貸倒引当金');
INSERT INTO Retu_Chk VALUES (32, 'QTRV004101', 5, 1, '2', '5,6,', '1,-1,', '0,Max,', '3,', NULL, 'うち金融機関貸付金が貸出金を超えています。', NULL, '貸出金≧うち金融機関貸付金');
INSERT INTO Retu_Chk VALUES (31, 'QTRV004101', 6, 1, '1', '11,1,2,3,4,5,7,8,9,10,', '1,-1,-1,-1,-1,-1,-1,-1,-1,1,', 'D', 'G', NULL, '資産の部合計が内訳の合計と一致しません。', '貸倒引当金は控除します。', '資産の部合計＝各資産の合計－貸倒引当金');
INSERT INTO Retu_Chk VALUES (32, 'QTRV004101', 6, 1, '2', '5,6,', '1,-1,', '0,Max,', '3,', NULL, 'うち金融機関貸付金が貸出金を超えています。', NULL, '貸出金≧うち金融機関貸付金');
-- Table 4-1, 全店（利回り）: the "うち" lines do not exceed 資金運用勘定.
INSERT INTO Retu_Chk VALUES (33, 'QTRV004101', 3, 1, '1', '1,2,3,4,', '1,-1,-1,-1,', '0,Max,', 'G', NULL, '「うち」の合計が資金運用勘定を超えています。', NULL, '資金運用勘定≧うち貸出金＋うち有価証券＋うちコールローン');

-- Table 4-2, 全店 (2), 国内 (4), 国際 (6): 負債の部合計 is the sum of the liabilities.
INSERT INTO Retu_Chk VALUES (41, 'QTRV004201', 2, 1, '1', '9,1,2,3,4,5,6,7,8,', 'D', 'D', 'G', NULL, '負債の部合計が内訳の合計と一致しません。', NULL, '負債の部合計＝各負債の合計');
INSERT INTO Retu_Chk VALUES (41, 'QTRV004201', 4, 1, '1', '9,1,2,3,4,5,6,7,8,', 'D', 'D', 'G', NULL, '負債の部合計が内訳の合計と一致しません。', NULL, '負債の部合計＝各負債の合計');
INSERT INTO Retu_Chk VALUES (41, 'QTRV004201', 6, 1, '1', '9,1,2,3,4,5,6,7,8,', 'D', 'D', 'G', NULL, '負債の部合計が内訳の合計と一致しません。', NULL, '負債の部合計＝各負債の合計');
-- Table 4-2, the capital (全店, area 2). 資本の部合計 adds up; on part 1
-- (term-end balances, CODE ending in H) うち当期純利益 does not exceed その他剰余金
-- (but its change may exceed that of その他剰余金: column 3 is exempt);
-- on part 2 (average balances, CODE ending in G) うち当期純利益 stays blank.
INSERT INTO Retu_Chk VALUES (42, 'QTRV004201', 2, 2, '1', '6,1,2,3,4,', 'D', 'D', 'G', NULL, '資本の部合計が内訳の合計と一致しません。', NULL, '資本の部合計＝資本金＋資本準備金＋利益準備金＋その他剰余金');
INSERT INTO Retu_Chk VALUES (43, 'QTRV004201', 2, 2, '2H', '4,5,', '1,-1,', '0,Max,', '3,', NULL, 'うち当期純利益がその他剰余金を超えています。', NULL, 'その他剰余金≧うち当期純利益');
INSERT INTO Retu_Chk VALUES (44, 'QTRV004201', 2, 2, '3G', '5,', '1,', '0,0,', 'G', NULL, '平均残高の表では、うち当期純利益は記入しません。', NULL, 'うち当期純利益＝空欄');
-- Table 4-2, the yield pages (3, 5, 7): the "うち" lines do not exceed 資金調達勘定.
INSERT INTO Retu_Chk VALUES (45, 'QTRV004201', 3, 1, '1', '1,2,3,4,', '1,-1,-1,-1,', '0,Max,', 'G', NULL, '「うち」の合計が資金調達勘定を超えています。', NULL, '資金調達勘定≧うち預金＋うち譲渡性預金＋うちコールマネー');
INSERT INTO Retu_Chk VALUES (45, 'QTRV004201', 5, 1, '1', '1,2,3,4,', '1,-1,-1,-1,', '0,Max,', 'G', NULL, '「うち」の合計が資金調達勘定を超えています。', NULL, '資金調達勘定≧うち預金＋うち譲渡性預金＋うちコールマネー');
INSERT INTO Retu_Chk VALUES (45, 'QTRV004201', 7, 1, '1', '1,2,3,4,', '1,-1,-1,-1,', '0,Max,', 'G', NULL, '「うち」の合計が資金調達勘定を超えています。', NULL, '資金調達勘定≧うち預金＋うち譲渡性預金＋うちコールマネー');

-- Table 5, 全店 (2), 国内 (3), 国際 (5): the total of the trading gains, exactly.
INSERT INTO Retu_Chk VALUES (51, 'QTRV005001', 2, 1, '1', '4,1,2,3,', '1,-1,-1,-1,', '0,0,', 'G', NULL, '商品有価証券売買益計が内訳の合計と一致しません。', NULL, '商品有価証券売買益計＝各売買益の合計');
INSERT INTO Retu_Chk VALUES (51, 'QTRV005001', 3, 1, '1', '4,1,2,3,', '1,-1,-1,-1,', '0,0,', 'G', NULL, '商品有価証券売買益計が内訳の合計と一致しません。', NULL, '商品有価証券売買益計＝各売買益の合計');
INSERT INTO Retu_Chk VALUES (51, 'QTRV005001', 5, 1, '1', '4,1,2,3,', '1,-1,-1,-1,', '0,0,', 'G', NULL, '商品有価証券売買益計が内訳の合計と一致しません。', NULL, '商品有価証券売買益計＝各売買益の合計');

-- Table 6, 全店 (2), 国内 (3), 国際 (4): 合計 is the sum of the holdings.
INSERT INTO Retu_Chk VALUES (61, 'QTRV006001', 2, 1, '1', '5,1,2,3,4,', 'D', 'D', 'G', NULL, '合計が内訳の合計と一致しません。', NULL, '合計＝商品国債＋商品地方債＋商品政府保証債＋その他の商品有価証券');
INSERT INTO Retu_Chk VALUES (61, 'QTRV006001', 3, 1, '1', '5,1,2,3,4,', 'D', 'D', 'G', NULL, '合計が内訳の合計と一致しません。', NULL, '合計＝商品国債＋商品地方債＋商品政府保証債＋その他の商品有価証券');
INSERT INTO Retu_Chk VALUES (61, 'QTRV006001', 4, 1, '1', '5,1,2,3,4,', 'D', 'D', 'G', NULL, '合計が内訳の合計と一致しません。', NULL, '合計＝商品国債＋商品地方債＋商品政府保証債＋その他の商品有価証券');

-- Table 7. The provisions add up (2); the receivables and provisions of the
-- rates page add up (3).
INSERT INTO Retu_Chk VALUES (71, 'QTRV007000', 2, 1, '1', '4,1,2,3,', 'D', 'D', 'G', NULL, '貸倒引当金の合計が内訳の合計と一致しません。', NULL, '合計＝一般貸倒引当金＋個別貸倒引当金＋特定海外債権引当勘定');
INSERT INTO Retu_Chk VALUES (72, 'QTRV007000', 3, 1, '1', '3,1,2,', 'D', 'D', 'G', NULL, '合計が正常先債権と要注意先債権の合計と一致しません。', NULL, '合計＝正常先債権＋要注意先債権');
-- Table 7, the limit sheets (4, 5), area 1: the provision (G) may exceed
-- the cumulative limit less its decreases by at most 2 (rounding). Sheet 5
-- states the same with the signs turned round: at most 2, and no lower bound.
INSERT INTO Retu_Chk VALUES (73, 'QTRV007000', 4, 1, '1', '1,2,3,4,5,', '1,-1,-1,-1,-1,', '-2,Max,', 'G', NULL, '繰入額（Ｇ）が累積限度額の残りを超えています。', NULL, '当期末累積限度額（Ａ）－取崩額－目的使用額－その他の減少額≧繰入額（Ｇ）');
INSERT INTO Retu_Chk VALUES (73, 'QTRV007000', 5, 1, '1', '1,2,3,4,5,', '-1,1,1,1,1,', 'Min,2,', 'G', NULL, '繰入額（Ｇ）が累積限度額の残りを超えています。', NULL, '繰入額（Ｇ）＋取崩額＋目的使用額＋その他の減少額－当期末累積限度額（Ａ）≦２');
-- Area 2: the in-period basis does not exceed the cumulative limit.
INSERT INTO Retu_Chk VALUES (74, 'QTRV007000', 4, 2, '1', '13,14,', '1,-1,', '0,Max,', 'G', NULL, '期中繰入額基準が当期末累積限度額を超えています。', NULL, '当期末累積限度額≧期中繰入額基準');
INSERT INTO Retu_Chk VALUES (74, 'QTRV007000', 5, 2, '1', '13,14,', '1,-1,', '0,Max,', 'G', NULL, '期中繰入額基準が当期末累積限度額を超えています。', NULL, '当期末累積限度額≧期中繰入額基準');

-- Table 11. 自己資本額 = 基本的項目 + 補完的項目 - 控除項目: coefficients "D3"
-- (+1 for 自己資本額, -1, -1, then +1 for the fourth code, 控除項目).
INSERT INTO Retu_Chk VALUES (111, 'QTRV011000', 2, 1, '1', '4,1,2,3,', 'D3', 'D', 'G', NULL, '自己資本額の計算が合いません。', NULL, '自己資本額＝基本的項目＋補完的項目－控除項目');
-- The risk assets and book values add up to their 合計.
INSERT INTO Retu_Chk VALUES (112, 'QTRV011000', 3, 1, '1', '6,1,2,3,4,5,', 'D', 'D', 'G', NULL, '合計が各区分の合計と一致しません。', NULL, '合計＝各区分の合計');
-- リスクアセット等合計 must be positive (the ratio divides by it).
INSERT INTO Retu_Chk VALUES (113, 'QTRV011000', 3, 2, '1', '1,', '1,', '1,Max,', 'G', NULL, 'リスクアセット等合計が記入されていません。', NULL, 'リスクアセット等合計＞０');

-- Table 13. The total line (the area's first row, which has no number: ZT001)
-- is the sum of the borrowers; the own capital must be positive.
INSERT INTO Retu_Chk VALUES (131, 'QTRV013000', 2, 1, '1', 'ZT001,1,2,3,4,5,6,7,8,9,10,', 'D', 'D', 'G', NULL, '合計が各与信先の合計と一致しません。', NULL, '合計＝各与信先の合計');
INSERT INTO Retu_Chk VALUES (132, 'QTRV013000', 2, 2, '1', '0.1,', '1,', '1,Max,', 'G', NULL, '自己資本が記入されていません。', NULL, '自己資本＞０');

-- ================================================================== Gyo_Chk
-- Row rules: ID, Hyo_ID, Sheet_No, Area_No, column numbers (the key column's
-- 0 first), coefficients (one per column, the key column first; a keyword
-- names the calculation check of its column), tolerance, excluded row
-- codes, (unused), reason, note, formula.

-- 当期 - 前期 = 増減額, and 増減率 = 増減額 / 前期 x 100 (ZOUGENRITU), on every
-- area with the columns 1 to 4. Table 1's memo line 7 (業務純益, 当期 only) is
-- excluded from the sum; the growth rate leaves it alone since it has no 前期.
INSERT INTO Gyo_Chk VALUES (1, 'QTRV001001', 2, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (2, 'QTRV001001', 2, 2, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (3, 'QTRV001001', 2, 3, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '7,', NULL, '当期と前期の差が増減額と一致しません。', '（参考）業務純益の行は対象外です。', '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (4, 'QTRV001001', 3, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (5, 'QTRV001001', 3, 2, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (6, 'QTRV001001', 3, 3, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '7,', NULL, '当期と前期の差が増減額と一致しません。', '（参考）業務純益の行は対象外です。', '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (11, 'QTRV002001', 1, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', '増減額は当期から前期を差し引いた額です。', '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (12, 'QTRV002001', 2, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (13, 'QTRV002001', 3, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (14, 'QTRV002001', 4, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (15, 'QTRV002001', 5, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (21, 'QTRV003001', 2, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (22, 'QTRV003001', 3, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (23, 'QTRV003001', 4, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (24, 'QTRV003001', 5, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (31, 'QTRV004101', 2, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (33, 'QTRV004101', 4, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (34, 'QTRV004101', 5, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (35, 'QTRV004101', 6, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (41, 'QTRV004201', 2, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (42, 'QTRV004201', 2, 2, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (44, 'QTRV004201', 4, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (46, 'QTRV004201', 6, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (51, 'QTRV005001', 2, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (52, 'QTRV005001', 3, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (53, 'QTRV005001', 5, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (61, 'QTRV006001', 2, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (62, 'QTRV006001', 3, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (63, 'QTRV006001', 4, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');
INSERT INTO Gyo_Chk VALUES (71, 'QTRV007000', 2, 1, '0,1,2,3,4,', '0,1,-1,-1,ZOUGENRITU,', 'D', '', NULL, '当期と前期の差が増減額と一致しません。', NULL, '当期－前期－増減額＝０');

-- 利回り = 利息 / 平均残高 x 100 (RIMAWARI) on the yield pages; the amounts
-- themselves are not added across, so every coefficient is 0.
INSERT INTO Gyo_Chk VALUES (32, 'QTRV004101', 3, 1, '0,5,6,7,', '0,0,0,RIMAWARI,', 'D', '', NULL, '利回りの計算が合いません。', NULL, '利回り＝利息÷平均残高×１００');
INSERT INTO Gyo_Chk VALUES (43, 'QTRV004201', 3, 1, '0,5,6,7,', '0,0,0,RIMAWARI,', 'D', '', NULL, '利回りの計算が合いません。', NULL, '利回り＝利息÷平均残高×１００');
INSERT INTO Gyo_Chk VALUES (45, 'QTRV004201', 5, 1, '0,5,6,7,', '0,0,0,RIMAWARI,', 'D', '', NULL, '利回りの計算が合いません。', NULL, '利回り＝利息÷平均残高×１００');
INSERT INTO Gyo_Chk VALUES (47, 'QTRV004201', 7, 1, '0,5,6,7,', '0,0,0,RIMAWARI,', 'D', '', NULL, '利回りの計算が合いません。', NULL, '利回り＝利息÷平均残高×１００');

-- 千分率 = 繰入額 / 対象債権額 x 1000 (SENBUNRITU) on table 7's rates page.
INSERT INTO Gyo_Chk VALUES (72, 'QTRV007000', 3, 1, '0,42,38,43,', '0,0,0,SENBUNRITU,', 'D', '', NULL, '千分率の計算が合いません。', NULL, '千分率＝繰入額÷対象債権額×１０００');
-- The amounts of table 7's limit sheets are never negative.
INSERT INTO Gyo_Chk VALUES (73, 'QTRV007000', 4, 1, '0,1,', '0,1,', '0,Max,', '', NULL, '金額がマイナスです。', NULL, '金額≧０');
INSERT INTO Gyo_Chk VALUES (74, 'QTRV007000', 4, 2, '0,81,82,83,', '0,1,1,1,', '0,Max,', '', NULL, '金額がマイナスです。', NULL, '金額≧０');
INSERT INTO Gyo_Chk VALUES (75, 'QTRV007000', 5, 1, '0,1,', '0,1,', '0,Max,', '', NULL, '金額がマイナスです。', NULL, '金額≧０');
INSERT INTO Gyo_Chk VALUES (76, 'QTRV007000', 5, 2, '0,81,83,', '0,1,1,', '0,Max,', '', NULL, '金額がマイナスです。', NULL, '金額≧０');

-- Table 11: 当期末 - 前期末 = 増減; リスク・アセット = リスク・ウェイト x 簿価 / 100 (KAKEME).
INSERT INTO Gyo_Chk VALUES (111, 'QTRV011000', 2, 1, '0,48,49,50,', '0,1,-1,-1,', 'D', '', NULL, '当期末と前期末の差が増減と一致しません。', NULL, '当期末－前期末－増減＝０');
INSERT INTO Gyo_Chk VALUES (112, 'QTRV011000', 3, 1, '0,54,55,56,', '0,0,0,KAKEME,', 'D', '', NULL, 'リスク・アセットの計算が合いません。', NULL, 'リスク・アセット＝リスク・ウェイト×簿価÷１００');
INSERT INTO Gyo_Chk VALUES (113, 'QTRV011000', 3, 2, '0,48,49,50,', '0,1,-1,-1,', 'D', '', NULL, '当期末と前期末の差が増減と一致しません。', NULL, '当期末－前期末－増減＝０');

-- Table 13: 総与信額 = 貸出金 + 支払承諾, exactly; the capital is not negative.
INSERT INTO Gyo_Chk VALUES (131, 'QTRV013000', 2, 1, '0,71,72,73,', '0,1,1,-1,', '0,0,', '', NULL, '総与信額が貸出金と支払承諾の合計と一致しません。', NULL, '総与信額＝貸出金＋支払承諾');
INSERT INTO Gyo_Chk VALUES (132, 'QTRV013000', 2, 2, '0,74,', '0,1,', '0,Max,', '', NULL, '自己資本がマイナスです。', NULL, '自己資本≧０');

-- ================================================================= Retu_Mei
-- The name of every column number (also the column names of the kept data).
INSERT INTO Retu_Mei VALUES (0, 'コード');
INSERT INTO Retu_Mei VALUES (1, '当期');
INSERT INTO Retu_Mei VALUES (2, '前期');
INSERT INTO Retu_Mei VALUES (3, '増減額');
INSERT INTO Retu_Mei VALUES (4, '増減率');
INSERT INTO Retu_Mei VALUES (5, '平均残高');
INSERT INTO Retu_Mei VALUES (6, '利息');
INSERT INTO Retu_Mei VALUES (7, '利回り');
INSERT INTO Retu_Mei VALUES (38, '繰入額');
INSERT INTO Retu_Mei VALUES (42, '対象債権額');
INSERT INTO Retu_Mei VALUES (43, '千分率');
INSERT INTO Retu_Mei VALUES (48, '当期末');
INSERT INTO Retu_Mei VALUES (49, '前期末');
INSERT INTO Retu_Mei VALUES (50, '増減');
INSERT INTO Retu_Mei VALUES (54, 'リスク・ウェイト');
INSERT INTO Retu_Mei VALUES (55, '簿価');
INSERT INTO Retu_Mei VALUES (56, 'リスク・アセット');
INSERT INTO Retu_Mei VALUES (71, '貸出金');
INSERT INTO Retu_Mei VALUES (72, '支払承諾');
INSERT INTO Retu_Mei VALUES (73, '総与信額');
INSERT INTO Retu_Mei VALUES (74, '自己資本');
INSERT INTO Retu_Mei VALUES (81, '貸出金残高');
INSERT INTO Retu_Mei VALUES (82, '有価証券残高');
INSERT INTO Retu_Mei VALUES (83, 'その他・算出額');

-- =============================================================== CrossCheck
-- One cell against one cell of another area: ID; side 1: Hyo_ID, Sheet_No,
-- Area_No, row code, caption, item, column, blank flag; side 2 likewise;
-- message tail, note, formula, advice number. A pair is compared when the
-- later of its two areas is checked, against the kept values of the other.

-- Within table 2: the cover repeats 資金運用収益 of 全店. The cover (side 1)
-- comes first, so it is kept as soon as it is checked.
INSERT INTO CrossCheck VALUES (1, 'QTRV002001', 1, 1, 3, '利益の内訳　表紙', '資金運用収益', 1, '', 'QTRV002001', 2, 1, 2, '利益の内訳　全店', '資金運用収益', 1, '', '（表紙の主要計数）', NULL, '表紙の資金運用収益＝全店の資金運用収益', 0);
-- 貸倒引当金 of table 4-1 (全店) is the total of table 7's provisions.
INSERT INTO CrossCheck VALUES (2, 'QTRV004101', 2, 1, 10, '主要勘定（１）全店', '貸倒引当金', 1, '', 'QTRV007000', 2, 1, 4, '貸倒引当金', '合計', 1, '', '（貸倒引当金）', NULL, '主要勘定の貸倒引当金＝７表の貸倒引当金合計', 0);
-- 当期純利益 of table 1 reappears in the capital of table 4-2; the average
-- balances (part 2) leave that line blank, which flag "B" accepts.
INSERT INTO CrossCheck VALUES (3, 'QTRV001001', 2, 3, 6, '総括表　全店', '当期純利益', 1, '', 'QTRV004201', 2, 2, 5, '主要勘定（２）全店', 'うち当期純利益', 1, 'B', '（当期純利益）', '平均残高の表では記入不要です。', '総括表の当期純利益＝資本の部のうち当期純利益', 0);
-- The interest of the funding account (table 4-2's yields) is 資金調達費用 of table 3.
INSERT INTO CrossCheck VALUES (4, 'QTRV003001', 2, 1, 2, '損失の内訳　全店', '資金調達費用', 1, '', 'QTRV004201', 3, 1, 1, '主要勘定（２）全店（利回り）', '資金調達勘定', 6, '', '（資金調達費用）', NULL, '損失の内訳の資金調達費用＝資金調達勘定の利息', 0);
-- Table 13's own capital (H4) is 自己資本額 of table 11.
INSERT INTO CrossCheck VALUES (5, 'QTRV011000', 2, 1, 4, '自己資本比率', '自己資本額', 48, '', 'QTRV013000', 2, 2, 0.1, '大口与信情報', '自己資本', 74, '', '（自己資本）', '大口与信情報の自己資本は当期末の自己資本額です。', '自己資本比率表の自己資本額＝大口与信情報の自己資本', 0);
-- Within table 11: the total risk assets of the risk-weight page carry over
-- to the ratio area below it.
INSERT INTO CrossCheck VALUES (6, 'QTRV011000', 3, 1, 6, 'リスクアセット', '合計', 56, '', 'QTRV011000', 3, 2, 1, '自己資本比率', 'リスクアセット等合計', 48, '', '（リスクアセット）', NULL, 'リスク・アセットの合計＝リスクアセット等合計', 0);

-- ================================================================ Multi_Chk
-- Groups of members that must add up: Main_No (group), Sub_No (order, and
-- level in a special group), Hyo_ID ("SubTotal": a subtotal line; "Tokusyu":
-- the power of ten of a special group), Sheet_No, Area_No, row code,
-- caption, item, column, coefficient, range ("D": one unit per value beyond
-- the first; or lower and upper bound), flag ("B": a blank suspends the
-- group; "Z": a table never checked counts as 0; "*": the rounding reference
-- of a special group; for "Tokusyu" the power), message, note, formula, advice.

-- 1. Within table 1 (全店): 経常利益 = 経常収益 - 経常費用, across its three
-- areas; areas 1 and 2 are kept at once so that area 3 can read them.
INSERT INTO Multi_Chk VALUES (1, 1, 'QTRV001001', 2, 1, 5, '総括表　全店', '経常収益', 1, 1, 'D', '', '経常利益が経常収益から経常費用を差し引いた額と一致しません。', NULL, '経常収益－経常費用－経常利益＝０', 0);
INSERT INTO Multi_Chk VALUES (1, 2, 'QTRV001001', 2, 2, 6, '総括表　全店', '経常費用', 1, -1, 'D', '', '経常利益が経常収益から経常費用を差し引いた額と一致しません。', NULL, '経常収益－経常費用－経常利益＝０', 0);
INSERT INTO Multi_Chk VALUES (1, 3, 'QTRV001001', 2, 3, 1, '総括表　全店', '経常利益', 1, -1, 'D', '', '経常利益が経常収益から経常費用を差し引いた額と一致しません。', NULL, '経常収益－経常費用－経常利益＝０', 0);
-- 2. Across tables 1, 2 and 3: 経常利益 = 経常収益 (table 2) - 経常費用 (table 3);
-- a blank 経常収益 of table 2 suspends the group.
INSERT INTO Multi_Chk VALUES (2, 1, 'QTRV001001', 2, 3, 1, '総括表', '経常利益', 1, 1, 'D', '', '総括表の経常利益が利益の内訳と損失の内訳から計算した額と一致しません。', NULL, '経常利益－経常収益＋経常費用＝０', 0);
INSERT INTO Multi_Chk VALUES (2, 2, 'QTRV002001', 2, 1, 11, '利益の内訳', '経常収益', 1, -1, 'D', 'B', '総括表の経常利益が利益の内訳と損失の内訳から計算した額と一致しません。', NULL, '経常利益－経常収益＋経常費用＝０', 0);
INSERT INTO Multi_Chk VALUES (2, 3, 'QTRV003001', 2, 1, 12, '損失の内訳', '経常費用', 1, 1, 'D', '', '総括表の経常利益が利益の内訳と損失の内訳から計算した額と一致しません。', NULL, '経常利益－経常収益＋経常費用＝０', 0);
-- 3. The trading gains of table 5 are part of その他業務収益 of table 2. Table 5
-- is not filed by every bank: until it is checked it counts as 0 ("Z").
INSERT INTO Multi_Chk VALUES (3, 1, 'QTRV002001', 2, 1, 9, '利益の内訳', 'その他業務収益', 1, 1, '0,Max,', '', '商品有価証券売買益がその他業務収益を超えています。', NULL, 'その他業務収益≧商品有価証券売買益計', 0);
INSERT INTO Multi_Chk VALUES (3, 2, 'QTRV005001', 2, 1, 4, '商品有価証券', '商品有価証券売買益計', 1, -1, '0,Max,', 'Z', '商品有価証券売買益がその他業務収益を超えています。', NULL, 'その他業務収益≧商品有価証券売買益計', 0);
-- 4. A special group (a product): 自己資本比率 = 自己資本額 x 100 / リスクアセット等合計.
-- Level 1 is 自己資本額, summed from its three lines with a SubTotal line last
-- (allowance 1.5: three rounded amounts); level 2 the power of ten (10^2);
-- level 3 リスクアセット等合計 (the rounding reference "*"); level 4 the ratio.
INSERT INTO Multi_Chk VALUES (4, 1, 'QTRV011000', 2, 1, 1, '自己資本', '基本的項目', 48, 1, 0.5, '', '自己資本比率の計算が合いません。', NULL, '自己資本比率＝自己資本額×１００÷リスクアセット等合計', 0);
INSERT INTO Multi_Chk VALUES (4, 1, 'QTRV011000', 2, 1, 2, '自己資本', '補完的項目', 48, 1, 0.5, '', '自己資本比率の計算が合いません。', NULL, '自己資本比率＝自己資本額×１００÷リスクアセット等合計', 0);
INSERT INTO Multi_Chk VALUES (4, 1, 'QTRV011000', 2, 1, 3, '自己資本', '控除項目', 48, -1, 0.5, '', '自己資本比率の計算が合いません。', NULL, '自己資本比率＝自己資本額×１００÷リスクアセット等合計', 0);
INSERT INTO Multi_Chk VALUES (4, 1, 'SubTotal', 0, 0, 0, '自己資本', '自己資本額', 0, 1, 1.5, '', '自己資本比率の計算が合いません。', NULL, '自己資本比率＝自己資本額×１００÷リスクアセット等合計', 0);
INSERT INTO Multi_Chk VALUES (4, 2, 'Tokusyu', 0, 0, 0, '百分率', '×１００', 0, 1, 0, '2', '自己資本比率の計算が合いません。', NULL, '自己資本比率＝自己資本額×１００÷リスクアセット等合計', 0);
INSERT INTO Multi_Chk VALUES (4, 3, 'QTRV011000', 3, 2, 1, 'リスクアセット', 'リスクアセット等合計', 48, -1, 0.5, '*', '自己資本比率の計算が合いません。', NULL, '自己資本比率＝自己資本額×１００÷リスクアセット等合計', 0);
INSERT INTO Multi_Chk VALUES (4, 4, 'QTRV011000', 3, 2, 2, '自己資本比率', '自己資本比率', 48, -1, 0.005, '', '自己資本比率の計算が合いません。', '比率は小数点第２位未満を切り捨てます。', '自己資本比率＝自己資本額×１００÷リスクアセット等合計', 0);

-- ===================================================== the profile, the edition
INSERT INTO user VALUES (1, '0123', 'みなと中央銀行', '2001H002', NULL);
INSERT INTO Version_Inf VALUES ('Corvel2002年3月期', '03');
