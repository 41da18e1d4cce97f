// The inter-table check view's shared logic (see formq.h).
#include "ui/formq.h"

#include "run/answers.h"
#include "run/format.h"
#include "run/numeric.h"

namespace tally::ui {

InterTableView FormQ_Load(run::RunState& g) {
  if (g.gQ_Title == kBumonTitle) {
    ++g.gBumon_Count;
  } else {
    ++g.gWarn_Count;
  }
  // Emptying gQ_Answer here keeps an answer left by an earlier finding from standing for this one.
  g.gQ_Answer.clear();

  InterTableView view;
  view.title = g.gQ_Title;
  view.message = g.gQ_Message;
  for (std::size_t i = 0; i < view.captions.size(); ++i) {
    view.captions[i] = g.gQ_Caption[i];
    view.values[i] = run::FormatValue(g.gQ_Value[i], run::kValuePattern);
  }
  view.note = std::string(kFormQNotePrefix) + g.gQ_Note[0];
  // Each note is emptied once taken, so a later finding that sets no note shows only the prefix.
  g.gQ_Note[0].clear();
  view.formula = std::string(kFormQFormulaPrefix) + g.gQ_Note[1];
  g.gQ_Note[1].clear();
  // The loop is bounded by both sizes: with three entries in gQ_TableBtn, buttons 3 and 4 keep
  // their false default.
  for (std::size_t i = 0; i < g.gQ_TableBtn.size() && i < view.table_buttons.size(); ++i) {
    view.table_buttons[i] = g.gQ_TableBtn[i];
  }
  view.advice = run::Val(g.gAdvice_No) > 0;
  view.tables = g.gQ_Tables;
  return view;
}

void FormQ_Command1_Click(run::RunState& g) { g.gQ_Answer = run::answer::kNext; }

void FormQ_Command2_Click(run::RunState& g) {
  g.gAnswer = run::answer::kFinalEnd;
  g.gQ_Answer = run::answer::kFinalEnd;
}

void FormQ_QueryUnload(run::RunState& g, bool by_user) {
  if (by_user) FormQ_Command2_Click(g);
  for (auto& c : g.gQ_Caption) c.clear();
  // Values are reset to empty strings in place, so gQ_Value keeps its slots for the next finding.
  for (auto& v : g.gQ_Value) v = run::Variant(std::string());
  g.gAdvice_No.clear();
  g.gQ_Tables.clear();
  g.gQ_TableBtn.clear();
}

}  // namespace tally::ui
