/* Seed workbooks for the workbook fuzz targets, written by libxlsxwriter:
 * a report as a bank fills it in, a sheet of number formats, and a book of
 * formulas, rich text, merged cells and several sheets. Usage:
 *   xlsx_seeds OUTDIR */
#include <stdio.h>
#include <string.h>
#include <xlsxwriter.h>

/* Writes three sheets, and only the first gets header cells and protection under the password that
   DriveFacade also unprotects with; returns 0 when workbook_close succeeds and 1 otherwise. */
static int report(const char* path) {
  lxw_workbook* wb = workbook_new(path);
  lxw_format* code = workbook_add_format(wb);
  format_set_num_format(code, "0000");
  /* The input format is unlocked, so these cells stay editable while the sheet is protected. */
  lxw_format* input = workbook_add_format(wb);
  format_set_unlocked(input);
  format_set_num_format(input, "#,##0;\xE2\x96\xB2#,##0");
  const char* sheets[] = {"\xE5\x85\xA8\xE5\xBA\x97", "\xE5\x9B\xBD\xE5\x86\x85", "\xE5\x9B\xBD\xE9\x9A\x9B"};
  for (int s = 0; s < 3; ++s) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheets[s]);
    if (s == 0) {
      worksheet_write_string(ws, 2, 0, "QTRV", NULL);
      worksheet_write_string(ws, 3, 0, "002001", NULL);
      worksheet_write_number(ws, 2, 4, 123, code);
      worksheet_write_string(ws, 3, 4, "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\xE9\x8A\x80\xE8\xA1\x8C", NULL);
      worksheet_write_string(ws, 4, 0, "2001H002", NULL);
      worksheet_protect(ws, "Tarmin", NULL);
    }
    /* Zero-based rows 9..15 form the table. For example, r = 10 gives B = 2, D = 21, E = -6 and a
       cached F of 15; row 12 holds a dash text in F instead of a formula. */
    for (int r = 9; r < 16; ++r) {
      worksheet_write_number(ws, r, 1, r - 8, NULL);
      worksheet_write_string(ws, r, 2, r == 14 ? "\xE3\x81\x9D\xE3\x81\xAE\xE4\xBB\x96" : "item", NULL);
      worksheet_write_number(ws, r, 3, (r - 8) * 10.5, input);
      worksheet_write_number(ws, r, 4, -(r - 8) * 3.0, input);
      if (r == 12) worksheet_write_string(ws, r, 5, "-", input);
      else worksheet_write_formula_num(ws, r, 5, "=D10+E10", input, (r - 8) * 7.5);
    }
  }
  /* workbook_close writes the file and frees the workbook, so wb must not be used after this line. */
  return workbook_close(wb) == LXW_NO_ERROR ? 0 : 1;
}

static int formats(const char* path) {
  lxw_workbook* wb = workbook_new(path);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "formats");
  const char* codes[] = {"0000", "#,##0", "#,##0.00", "#,##0;\xE2\x96\xB2#,##0", "#,##0;-#,##0;\"\xE3\x82\xBC\xE3\x83\xAD\"",
                         "0.0%", "0.00E+00", "# ?/?", "yyyy/mm/dd", "[$-411]ggge\"\xE5\xB9\xB4\"m\"\xE6\x9C\x88\"d\"\xE6\x97\xA5\"",
                         "h:mm:ss AM/PM", "[h]:mm", "@", "0\"\xE4\xBB\xB6\"", "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)",
                         "[Red][<0]0.0;[Blue][>=100]0;0.00", "aaa", "G/\xE6\xA8\x99\xE6\xBA\x96", "\\A0\\Z", "[$\xC2\xA5-411]#,##0"};
  /* Each row takes three consecutive entries starting at index r % 10 and wrapping around. For
     example, r = 9 reads indices 9, 0 and 1. */
  const double values[] = {123, 1234.5, -0.35, 2.675, 0, 1e20, 1.0 / 3, 45000.75, -1e-7, 12.345};
  for (int r = 0; r < (int)(sizeof codes / sizeof codes[0]); ++r) {
    lxw_format* f = workbook_add_format(wb);
    format_set_num_format(f, codes[r]);
    worksheet_write_string(ws, r, 0, codes[r], NULL);
    for (int c = 0; c < 3; ++c) worksheet_write_number(ws, r, c + 1, values[(r + c) % 10], f);
  }
  /* These cells sit below the format table and use no format: a boolean, a lone space, a string
     and a text beginning with an apostrophe. */
  worksheet_write_boolean(ws, 25, 0, 1, NULL);
  worksheet_write_string(ws, 26, 0, " ", NULL);
  worksheet_write_string(ws, 27, 0, "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93", NULL);
  worksheet_write_string(ws, 28, 0, "'5", NULL);
  return workbook_close(wb) == LXW_NO_ERROR ? 0 : 1;
}

/* Sheet B's name contains a quote and a semicolon, so the formula on A must quote it and double
   the inner quote. */
static int features(const char* path) {
  lxw_workbook* wb = workbook_new(path);
  lxw_worksheet* a = workbook_add_worksheet(wb, "A");
  lxw_worksheet* b = workbook_add_worksheet(wb, "B'; x");
  lxw_format* bold = workbook_add_format(wb);
  format_set_bold(bold);
  lxw_rich_string_tuple f1 = {.format = NULL, .string = "plain "};
  lxw_rich_string_tuple f2 = {.format = bold, .string = "\xE5\xA4\xAA\xE5\xAD\x97"};
  /* libxlsxwriter reads the rich string fragments up to the NULL entry. */
  lxw_rich_string_tuple* rich[] = {&f1, &f2, NULL};
  worksheet_write_rich_string(a, 0, 0, rich, NULL);
  worksheet_merge_range(a, 1, 0, 2, 3, "merged", NULL);
  worksheet_write_formula_num(a, 3, 0, "=SUM('B''; x'!A1:A3)", NULL, 6);
  worksheet_write_formula_str(a, 4, 0, "=\"a\"&\"b\"", NULL, "ab");
  worksheet_write_array_formula(a, 5, 0, 5, 0, "{=SUM(A1:A3*2)}", NULL);
  worksheet_write_comment(a, 6, 0, "a comment");
  worksheet_write_url(a, 7, 0, "https://www.example.org/", NULL);
  worksheet_set_column(a, 2, 4, 12, bold);
  lxw_row_col_options hidden = {.hidden = 1};
  worksheet_set_row_opt(a, 8, 20, NULL, &hidden);
  for (int r = 0; r < 3; ++r) worksheet_write_number(b, r, 0, r + 1, NULL);
  /* Making the second sheet active with a selection gives the readers a book whose active sheet is
     not the first. */
  worksheet_activate(b);
  worksheet_set_selection(b, 1, 0, 1, 0);
  return workbook_close(wb) == LXW_NO_ERROR ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: xlsx_seeds OUTDIR\n");
    return 2;
  }
  char path[4096];
  int rc = 0;
  snprintf(path, sizeof path, "%s/lxw_report.xlsx", argv[1]);
  /* rc collects results with OR, so any failed book makes the exit status 1, while 2 is kept for
     wrong usage. */
  rc |= report(path);
  snprintf(path, sizeof path, "%s/lxw_formats.xlsx", argv[1]);
  rc |= formats(path);
  snprintf(path, sizeof path, "%s/lxw_features.xlsx", argv[1]);
  rc |= features(path);
  return rc;
}
