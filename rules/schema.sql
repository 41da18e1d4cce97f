-- The rule database: the rules of every report table, the user profile and
-- the edition. The program reads most columns by position, so each table's
-- columns are listed here in their positions' order; a rule text (INSERT INTO
-- table VALUES (...)) gives one value per column in this order.
--
-- Column types: INTEGER takes a whole number, TEXT a quoted text, and an
-- untyped column keeps whatever the rule text gives (text or number).
-- NOT NULL marks the key fields every rule must have.

-- One row per area of a worksheet (positions 0..9). A negative ID disables it.
CREATE TABLE AREA (
  ID INTEGER NOT NULL,
  Hyo_ID TEXT NOT NULL,
  Sheet_No INTEGER NOT NULL,
  Area_No INTEGER NOT NULL,
  Col_Letters TEXT,
  Row_Range TEXT,
  Col_Kinds TEXT,
  Col_Numbers TEXT,
  Koumoku_Cols TEXT,
  Skip_Rows TEXT
);

-- Column rules (positions 0..12), read in primary-key order: within an area
-- by rule number.
CREATE TABLE Retu_Chk (
  ID INTEGER NOT NULL,
  Hyo_ID TEXT NOT NULL,
  Sheet_No INTEGER NOT NULL,
  Area_No INTEGER NOT NULL,
  CODE,
  Gyo_List,
  Coef,
  Diff,
  Jogai,
  Advice_No,
  Reason,
  Note,
  Formula,
  PRIMARY KEY (Hyo_ID, Sheet_No, Area_No, ID)
);

-- Row rules (positions 0..11), read in table order.
CREATE TABLE Gyo_Chk (
  ID INTEGER NOT NULL,
  Hyo_ID TEXT NOT NULL,
  Sheet_No INTEGER NOT NULL,
  Area_No INTEGER NOT NULL,
  Retu_List,
  Coef,
  Diff,
  Jogai,
  P8,
  Reason,
  Note,
  Formula
);

-- The name of each report column number.
CREATE TABLE Retu_Mei (
  Retu_No INTEGER NOT NULL,
  Retu_Name TEXT
);

-- Cross-table pairs (positions 0..20).
CREATE TABLE CrossCheck (
  ID INTEGER NOT NULL,
  Hyo_ID1 TEXT,
  Sheet_No1 INTEGER,
  Area_No1 INTEGER,
  Code1,
  Caption1 TEXT,
  Koumoku1 TEXT,
  Retu1,
  Blank1 TEXT,
  Hyo_ID2 TEXT,
  Sheet_No2 INTEGER,
  Area_No2 INTEGER,
  Code2,
  Caption2 TEXT,
  Koumoku2 TEXT,
  Retu2,
  Blank2 TEXT,
  Message TEXT,
  Note TEXT,
  Formula TEXT,
  Advice_No
);

-- Multi-table groups, one row per member (positions 0..15).
CREATE TABLE Multi_Chk (
  Main_No INTEGER NOT NULL,
  Sub_No INTEGER,
  Hyo_ID TEXT,
  Sheet_No INTEGER,
  Area_No INTEGER,
  CODE,
  Caption TEXT,
  Koumoku TEXT,
  Retu,
  Coef,
  Hani,
  Flag,
  Message TEXT,
  Note TEXT,
  Formula TEXT,
  Advice_No
);

-- The user profile: one row with ID 1.
CREATE TABLE user (
  ID INTEGER NOT NULL,
  KINYU_CD VARCHAR(4),
  KINYU_NAME VARCHAR(50),
  KIKAN VARCHAR(50),
  PATH VARCHAR(255)
);

-- The edition label and the version's last part.
CREATE TABLE Version_Inf (
  Edition TEXT,
  Version TEXT
);
