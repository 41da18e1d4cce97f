// The error detail view (Form3): the walk through the findings of one cell
// of the error list, written once for both front ends.
//
// For the cell (R, C) selected in the error list, the findings are visited
// in three passes: the column rules (rule order, once per listed row slot
// that is R, when the rule failed in column C), then the row rules that
// failed on row R, then the calculation findings of row R when column C's
// report column number is 4, 7, 43 or 56. Each step loads its rule (which
// sets gAdvice_No) and rewrites the window's lines: the reason (Label1), the
// note (Label2, only when the rule has one), the formula (Label4) and the
// reference value (Label5, only when the rule lists the selected row or
// column); lines that a step does not set keep what the previous step showed.
//
// Hyoji drives the walk with the window's signal gForm3_Mode: after each
// step the front end waits for "ON" (next finding) or "Owari" (stop).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "run/state.h"

namespace tally::ui {

// Captions of the window.
inline constexpr std::string_view kForm3Caption = "エラー詳細";
inline constexpr std::string_view kForm3Label3 = "エラー内容の表示";
inline constexpr std::string_view kForm3Command1 = "次のエラー表示";
inline constexpr std::string_view kForm3Command1Tip = "複数のエラーがある場合は表示される";
inline constexpr std::string_view kForm3Command2 = "表示終了";
inline constexpr std::string_view kForm3Command3 = "検算電卓";
inline constexpr std::string_view kForm3Command4 = "アドバイス";

//! The kind of the finding on display (Disp_Kind).
inline constexpr std::string_view kRetuChk = "Retu_Chk";
inline constexpr std::string_view kGyoChk = "Gyo_Chk";
inline constexpr std::string_view kCalcChk = "Calc_Chk";

class Form3 {
 public:
  //! The findings of the cell (row, col) of the error list, from the marks of
  //! the run state; nothing is loaded or shown yet.
  Form3(run::RunState& g, int row, int col);

  //! The number of findings the walk will visit.
  std::size_t Count() const { return steps_.size(); }

  //! Shows the next finding: loads its rule and sets the lines. Returns false
  //! (and changes nothing) when every finding has been shown.
  bool Next();

  //! The lines as displayed, prefixes included.
  const std::string& Label1() const { return label1_; }  //!< reason
  const std::string& Label2() const { return label2_; }  //!< note
  const std::string& Label4() const { return label4_; }  //!< formula
  const std::string& Label5() const { return label5_; }  //!< reference value
  //! "Retu_Chk", "Gyo_Chk" or "Calc_Chk"; "" before the first finding.
  const std::string& Disp_Kind() const { return disp_kind_; }
  //! The number (from 1) of the rule on display.
  int Rule() const { return rule_; }
  //! Command4 "アドバイス" visible: gAdvice_No's value is above 0.
  bool AdviceVisible() const { return advice_visible_; }

  //! The check calculator's terms for the finding on display, in order: "F"
  //! for a term of 0 or more, "D" for a negative one, followed by the term as
  //! plain text ("F1200", "D-300"). Empty for a calculation finding.
  std::vector<std::string> CalculatorTerms() const;

  //! Command4: opens the advice tip gAdvice_No through g.ui.
  void Command4_Click();
  //! The close box: only empties gAdvice_No (the walk keeps waiting).
  void CloseBox();

 private:
  struct Step {
    std::string kind;
    int rule;
  };
  void ShowRetu(int k);
  void ShowGyo(int k);
  void ShowCalc(int k);

  run::RunState& g_;
  int row_;
  int col_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;

  std::string label1_, label2_, label4_, label5_;
  std::string disp_kind_;
  int rule_ = 0;
  bool advice_visible_ = false;
  std::vector<std::string> items_;         //!< row codes (column rule) or column numbers (row rule)
  std::vector<std::string> coefficients_;  //!< one per item, as text
};

//! Called once per finding with the window showing it; returns when the
//! user has set gForm3_Mode ("ON" next, "Owari" stop).
using ShowAndWait = std::function<void(Form3&)>;

//! Hyoji: walks the findings of cell (row, col). Expects gForm3_Mode empty.
//! After each step "Owari" ends the walk at once; any other value is reset
//! and the walk goes on (a front end that returns with the signal still
//! empty stops the walk). When the cell has no finding, nothing is shown.
//! On return gForm3_Mode is empty.
void Hyoji(run::RunState& g, int row, int col, const ShowAndWait& show_and_wait);

}  // namespace tally::ui
