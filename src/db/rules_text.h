// Rule data as text: building a rule database from a file of INSERT
// statements, and writing a rule database back as such a file.
//
// A rule text is data, not a script. It holds only comments ("--" to the end
// of the line), blank lines and statements of the one form
//     INSERT INTO <rule table> VALUES (<value>, <value>, ...);
// with one value per column of the table, in the columns' order (the
// positions the program reads), where a value is NULL, a number (42, -1, 3.5,
// 1e-3) or a text in single quotes ('' for a quote inside). The rule tables
// and their columns are the program's own schema (RuleSchemaSql, the text of
// rules/schema.sql); an INTEGER column takes a whole number, a TEXT column a
// text, NOT NULL columns a value. Texts are UTF-8.
//
// Building parses the whole text first and reports every problem as
// "file:line: what is wrong"; nothing is executed as SQL: each row is
// inserted with bound parameters. The database is built under a temporary
// name and moved into place at the end, and an existing file is never
// overwritten.
//
// Dumping writes every rule table in the schema's order, rows in table order,
// numbers in their shortest exact form (a fractional column value keeps a
// decimal point), so that building a dump and dumping it again gives the same
// bytes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tally::db {

class Database;

//! The rule database's schema: CREATE TABLE statements, the text of
//! rules/schema.sql.
std::string_view RuleSchemaSql();
//! The rule tables, in the schema's (and the dump's) order.
const std::vector<std::string>& RuleTableNames();
//! Creates the rule tables in an empty database.
void CreateRuleSchema(Database& db);

//! Builds the rule database out_db, keyed with password, from the rule text
//! in rules_sql. Throws DbError: for problems of the text, one line
//! "file:line: what is wrong" per problem (at most 20); when out_db exists;
//! when a file cannot be read or written.
void BuildRules(const std::filesystem::path& rules_sql, const std::filesystem::path& out_db,
                const std::string& password);
//! The same from text in memory; file_label names the text in messages.
void BuildRulesFromText(std::string_view rule_text, std::string_view file_label, const std::filesystem::path& out_db,
                        const std::string& password);

//! The rule text of a rule database (see above). Throws DbError when the
//! database cannot be opened or lacks a rule table.
std::string DumpRules(const std::filesystem::path& db_file, const std::string& password);

}  // namespace tally::db
