// The inter-table check view's shared logic: counting by title, the lines
// shown, the answers and the clearing when the view goes.
#include "ui/formq.h"

#include "ui_fixture.h"

namespace tally::test {
namespace {

class FormQTest : public UiTest {
 protected:
  // The six values cover a thousands-separated number, a fraction, a negative, a blank Variant, an
  // empty string and plain text. Two tables have buttons.
  void Fill(const std::string& title) {
    g.gQ_Title = title;
    g.gQ_Message = "表２と表１の当期利益が一致しません。";
    g.gQ_Caption = {"表２", "表１", "差額", "", "", ""};
    g.gQ_Value = {run::Variant(1234567.0), run::Variant(1234000.5),     run::Variant(-567.0),
                  run::Variant(),          run::Variant(std::string()), run::Variant(std::string("－"))};
    g.gQ_Note = {"単位は千円", "表２＝表１"};
    g.gQ_Tables = {"QTRV002001", "QTRV001001"};
    g.gQ_TableBtn = {true, true};
    g.gAdvice_No = "3";
  }
};

TEST_F(FormQTest, CountsInterDepartmentFindingsApartFromWarnings) {
  struct Case {
    const char* title;
    int warn, bumon;
  };
  // Only the exact title 部門間チェック counts as an inter-department finding. An empty title or one with
  // a trailing space counts as a warning.
  const Case cases[] = {{"部門間チェック", 0, 1}, {"表間チェック", 1, 0}, {"", 1, 0}, {"部門間チェック ", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    g.gWarn_Count = 0;
    g.gBumon_Count = 0;
    Fill(c.title);
    ui::FormQ_Load(g);
    EXPECT_EQ(g.gWarn_Count, c.warn);
    EXPECT_EQ(g.gBumon_Count, c.bumon);
  }
}

TEST_F(FormQTest, LoadShowsTheRecordWithPrefixesAndEmptiesTheNotes) {
  Fill("表間チェック");
  g.gQ_Answer = "Next";
  const ui::InterTableView v = ui::FormQ_Load(g);
  EXPECT_EQ(v.title, "表間チェック");
  EXPECT_EQ(v.message, "表２と表１の当期利益が一致しません。");
  EXPECT_EQ(v.captions, (std::array<std::string, 6>{"表２", "表１", "差額", "", "", ""}));
  // Numbers get thousands separators, and the blank Variant and the empty string both show as "".
  // The text "－" passes through unchanged.
  EXPECT_EQ(v.values, (std::array<std::string, 6>{"1,234,567", "1,234,000.5", "-567", "", "", "－"}));
  EXPECT_EQ(v.note, "（注意）　単位は千円");
  EXPECT_EQ(v.formula, "（計算式） 表２＝表１");
  // The two button flags are padded with false to five slots.
  EXPECT_EQ(v.table_buttons, (std::array<bool, 5>{true, true, false, false, false}));
  EXPECT_TRUE(v.advice);
  EXPECT_EQ(v.tables, (std::vector<std::string>{"QTRV002001", "QTRV001001"}));
  // Load empties the notes and gQ_Answer once they are shown, so a later record cannot inherit
  // them.
  EXPECT_EQ(g.gQ_Note[0], "");
  EXPECT_EQ(g.gQ_Note[1], "");
  EXPECT_EQ(g.gQ_Answer, "");
}

TEST_F(FormQTest, SecondDisplayStartsWithEmptyLines) {
  Fill("表間チェック");
  ui::FormQ_Load(g);
  ui::FormQ_Command1_Click(g);
  ui::FormQ_QueryUnload(g, false);

  g.gQ_Title = "表間チェック";
  // Seven flags are given for five buttons; only the first five are used.
  g.gQ_TableBtn = {false, true, true, true, true, true, true};  // more slots than buttons
  const ui::InterTableView v = ui::FormQ_Load(g);
  // Continuing and unloading cleared the record, so only the prefixes remain, with empty captions
  // and values. Advice is hidden because gAdvice_No was emptied.
  EXPECT_EQ(v.note, "（注意）　");
  EXPECT_EQ(v.formula, "（計算式） ");
  EXPECT_EQ(v.captions, (std::array<std::string, 6>{}));
  EXPECT_EQ(v.values, (std::array<std::string, 6>{}));
  EXPECT_FALSE(v.advice);
  EXPECT_EQ(v.table_buttons, (std::array<bool, 5>{false, true, true, true, true}));
}

TEST_F(FormQTest, AdviceButtonFollowsTheAdviceNumber) {
  // "3" and "12a" show the button, while "0", an empty string and "-2" hide it.
  const std::pair<const char*, bool> cases[] = {{"3", true}, {"0", false}, {"", false}, {"-2", false}, {"12a", true}};
  for (const auto& [advice, visible] : cases) {
    Fill("表間チェック");
    g.gAdvice_No = advice;
    EXPECT_EQ(ui::FormQ_Load(g).advice, visible) << "gAdvice_No \"" << advice << "\"";
  }
}

TEST_F(FormQTest, AnswersAndClosing) {
  struct Case {
    const char* name;
    int button;  // 1 continue, 2 end, 0 none (closed with the close box)
    bool by_user;
    const char* q_answer;
    const char* answer;
  };
  const Case cases[] = {
      {"continue", 1, false, "Next", ""},
      {"end", 2, false, "Final_End", "Final_End"},
      {"close box", 0, true, "Final_End", "Final_End"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g.gAnswer.clear();
    Fill("表間チェック");
    ui::FormQ_Load(g);
    if (c.button == 1) ui::FormQ_Command1_Click(g);
    if (c.button == 2) ui::FormQ_Command2_Click(g);
    // Continue leaves gAnswer untouched while gQ_Answer becomes Next. Both the end button and
    // closing with the close box set Final_End in both answers.
    ui::FormQ_QueryUnload(g, c.by_user);
    EXPECT_EQ(g.gQ_Answer, c.q_answer);
    EXPECT_EQ(g.gAnswer, c.answer);
    // The record is cleared whichever way the view went.
    EXPECT_EQ(g.gQ_Caption, (std::array<std::string, 6>{}));
    for (const auto& v : g.gQ_Value) EXPECT_TRUE(v.IsBlank());
    EXPECT_EQ(g.gAdvice_No, "");
    EXPECT_TRUE(g.gQ_Tables.empty());
    EXPECT_TRUE(g.gQ_TableBtn.empty());
  }
}

}  // namespace
}  // namespace tally::test
