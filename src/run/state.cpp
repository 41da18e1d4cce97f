// The check run state (see state.h).
#include "run/state.h"

namespace tally::run {

// Does not reset gData_Count, gSonota_Count, gGoukei_Count, gQ_Answer or the other gQ_ fields
// besides gQ_Tables.
void Clear_Globals(RunState& g) {
  // Arrays become one-element arrays holding 0; their writers re-dimension them.
  g.gKey_Val.ReDim(0);
  g.gGyo_Diff.ReDim(0, 0);
  g.gCalc_Val.ReDim(0, 0);
  g.gRetu_Diff.ReDim(0, 0);
  g.gKey_Cell.ReDim(0);
  g.gData.ReDim(0, 0);
  g.gCell_Adr.ReDim(0, 0);
  g.gRetu_List.assign(1, std::string());
  g.gGyo_Err.ReDim(0, 0);
  g.gCalc_Err.ReDim(0, 0);
  g.gRetu_Row.ReDim(0, 0);
  g.gRetu_Col.ReDim(0, 0);
  g.gBumon_Data.ReDim(0);
  // Resetting clears settled, so the next workbook's keeping never reuses this matrix.
  g.gMatrix_Source = {};

  g.gErr_Count = 0;
  g.gWarn_Count = 0;
  g.gBumon_Count = 0;
  g.gCol_Count = 0;
  g.gRow_Count = 0;
  g.gCalc_Col = 0;
  g.gHozon_Clear = 0;
  g.gNen_Kansan = 0.0;

  g.gKoumoku_Retu.clear();
  g.gAdvice_No.clear();
  g.gHozon_Flag.clear();
  g.gAnswer.clear();
  g.gNew_Value.clear();
  g.gNew_Cell.clear();
  g.gForm3_Mode.clear();

  g.gQ_Tables.clear();
}

}  // namespace tally::run
