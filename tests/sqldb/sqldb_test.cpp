// The SQLCipher wrapper: keys, files never created by accident, values of
// every kind, quoting, transactions.
#include "sqldb/sqldb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "support/support.h"

namespace tally::test {
namespace {

TEST(Sqldb, AKeyedFileOpensOnlyWithItsKey) {
  TempDir dir;
  const auto file = dir / "k.db";
  {
    sqldb::Connection c(file, sqldb::OpenMode::ReadWriteCreate, "secret");
    c.Exec("CREATE TABLE t (x); INSERT INTO t VALUES (42)");
  }
  EXPECT_EQ(ReadFile(file).find("CREATE TABLE"), std::string::npos);  // encrypted on disk
  sqldb::Connection right(file, sqldb::OpenMode::ReadOnly, "secret");
  auto st = right.Prepare("SELECT x FROM t");
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(std::get<std::int64_t>(st.Column(0)), 42);

  sqldb::Connection wrong(file, sqldb::OpenMode::ReadWrite, "Secret");
  try {
    wrong.Prepare("SELECT x FROM t");
    FAIL() << "read with the wrong key";
  } catch (const sqldb::Error& e) {
    EXPECT_EQ(e.code(), SQLITE_NOTADB);
    EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos);
    EXPECT_EQ(std::string(e.what()).find("ecret"), std::string::npos);
  }
}

TEST(Sqldb, OpeningAMissingFileNeverCreatesIt) {
  TempDir dir;
  for (auto mode : {sqldb::OpenMode::ReadWrite, sqldb::OpenMode::ReadOnly}) {
    EXPECT_THROW(sqldb::Connection(dir / "none.db", mode, "k"), sqldb::Error);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "none.db"));
}

TEST(Sqldb, ValuesAndQuotedNamesRoundTrip) {
  TempDir dir;
  sqldb::Connection c(dir / "v.db", sqldb::OpenMode::ReadWriteCreate, "k");
  const std::string name = "t\"; DROP TABLE x; --";
  EXPECT_EQ(sqldb::QuoteIdentifier("a\"b"), "\"a\"\"b\"");
  EXPECT_THROW(sqldb::QuoteIdentifier(std::string("a\0b", 3)), sqldb::Error);
  c.Exec("CREATE TABLE " + sqldb::QuoteIdentifier(name) + " (v)");
  const std::vector<sqldb::Value> values = {std::monostate{}, std::int64_t{-9007199254740993}, 0.1,
                                            std::string("表\0'x", 6)};
  auto ins = c.Prepare("INSERT INTO " + sqldb::QuoteIdentifier(name) + " VALUES (?)");
  for (const auto& v : values) {
    ins.Reset();
    ins.Bind(1, v);
    ins.Step();
  }
  auto sel = c.Prepare("SELECT v FROM " + sqldb::QuoteIdentifier(name) + " ORDER BY rowid");
  for (const auto& v : values) {
    ASSERT_TRUE(sel.Step());
    EXPECT_EQ(sel.Column(0), v);
  }
  EXPECT_FALSE(sel.Step());
}

// A statement of a text used before comes back rewound and unbound, sees
// the tables as they are now, and one that ends after its connection is
// closed is simply finalized.
TEST(Sqldb, AStatementUsedAgainStartsAfresh) {
  TempDir dir;
  auto c = std::make_unique<sqldb::Connection>(dir / "s.db", sqldb::OpenMode::ReadWriteCreate, "k");
  c->Exec("CREATE TABLE t (x); INSERT INTO t VALUES (1), (2)");
  const std::string count = "SELECT count(*) FROM t WHERE x >= ?";
  {
    auto st = c->Prepare(count);
    st.Bind(1, std::int64_t{2});
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(std::get<std::int64_t>(st.Column(0)), 1);
  }  // ended with a row pending and a value bound
  {
    auto st = c->Prepare(count);
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(std::get<std::int64_t>(st.Column(0)), 0) << "the earlier binding is gone (NULL matches nothing)";
  }
  c->Exec("ALTER TABLE t ADD COLUMN y");
  {
    auto st = c->Prepare("SELECT * FROM t");
    EXPECT_EQ(st.ColumnCount(), 2);
  }
  c->Exec("INSERT INTO t VALUES (3, 'z')");
  {
    auto st = c->Prepare("SELECT * FROM t");
    EXPECT_EQ(st.ColumnCount(), 2);
    int rows = 0;
    while (st.Step()) ++rows;
    EXPECT_EQ(rows, 3);
  }
  // A statement whose answer the library works out while compiling (the
  // pragma) must not answer from before a change, by this connection or by
  // another one.
  const auto columns = [](sqldb::Connection& conn) {
    auto st = conn.Prepare("PRAGMA table_info(t)");
    int n = 0;
    while (st.Step()) ++n;
    return n;
  };
  EXPECT_EQ(columns(*c), 2);
  c->Exec("ALTER TABLE t ADD COLUMN z");
  EXPECT_EQ(columns(*c), 3);
  {
    sqldb::Connection other(dir / "s.db", sqldb::OpenMode::ReadWrite, "k");
    other.Exec("ALTER TABLE t ADD COLUMN w");
  }
  EXPECT_EQ(columns(*c), 4);
  c->Exec("DROP TABLE t");
  EXPECT_EQ(columns(*c), 0);
  EXPECT_THROW(
      {
        auto st = c->Prepare("SELECT * FROM t");
        st.Step();
      },
      sqldb::Error);

  c->Exec("CREATE TABLE u (x)");
  auto outliving = c->Prepare("SELECT x FROM u");
  c.reset();  // the statement ends after its connection (the sanitizers watch this)
}

TEST(Sqldb, TransactionsRollBackUnlessCommittedAndNest) {
  TempDir dir;
  sqldb::Connection c(dir / "t.db", sqldb::OpenMode::ReadWriteCreate, "k");
  c.Exec("CREATE TABLE t (x)");
  {
    sqldb::Transaction tx(c);
    c.Exec("INSERT INTO t VALUES (1)");
  }
  {
    sqldb::Transaction tx(c);
    c.Exec("INSERT INTO t VALUES (2)");
    tx.Commit();
  }
  EXPECT_FALSE(c.InTransaction());
  {
    sqldb::Transaction outer(c);
    c.Exec("INSERT INTO t VALUES (3)");
    {
      sqldb::Transaction inner(c);
      c.Exec("INSERT INTO t VALUES (4)");
    }  // undoes 4 only
    {
      sqldb::Transaction inner(c);
      c.Exec("INSERT INTO t VALUES (5)");
      inner.Commit();
    }
    EXPECT_TRUE(c.InTransaction());
    outer.Commit();
  }
  {
    sqldb::Transaction outer(c);
    sqldb::Transaction inner(c);
    c.Exec("INSERT INTO t VALUES (6)");
    inner.Commit();
  }  // the outer rollback undoes the committed inner one
  auto st = c.Prepare("SELECT group_concat(x) FROM t");
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.Column(0), sqldb::Value(std::string("2,3,5")));
  EXPECT_THROW(c.Prepare("SELEKT 1"), sqldb::Error);
}

}  // namespace
}  // namespace tally::test
