// The check run state: the one record through which every procedure of the
// system communicates.
//
// The fields keep the system's names (gHyo_ID, gData, gAnswer ...) so that a
// reader holding the system's documents finds each one. One RunState exists
// per run; it is passed by reference to every procedure (no globals), so two
// runs in one process never share anything.
//
// Lifecycle (the driver owns the transitions):
//   process start      everything empty, arrays unallocated
//   per workbook       identity fields set; gBumon_Data re-created;
//                      Clear_Globals at the end
//   per area           gAnswer = "", gErr_Count = gWarn_Count = 0, then the
//                      matrix builder replaces the value matrix and the
//                      checks replace their marks
//
// Besides the system's fields it carries what the platform needs in place of
// the system's process-wide services: the interaction interface, the home
// folder and settings, the clock, and the database layer's per-run session.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "run/interaction.h"
#include "run/settings.h"
#include "run/variant.h"
#include "run/vb_array.h"
#include "run/xl_app.h"

namespace tally::run {

//! A resource that a lower layer keeps for the run (the database session).
//! The run state owns it; the layer that made it knows its type.
class RunResource {
 public:
  virtual ~RunResource() = default;
};

struct RunState {
  RunState() = default;
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  // --- platform: what the system took from its process and machine ---
  Interaction* ui = nullptr;                                    //!< the front end (never null during a run)
  Settings settings;                                            //!< home folder, passwords, fixed texts
  std::function<std::chrono::system_clock::time_point()> now =  //!< the clock
      [] { return std::chrono::system_clock::now(); };
  std::unique_ptr<RunResource> db_session;  //!< the database layer's session (gDB, caches)

  // --- workbook and user identity ---
  std::string gFolder;       //!< folder of the workbook (no trailing separator)
  std::string gFile_Name;    //!< workbook file name without folder
  std::string gRun_Mode;     //!< "" until chosen; "0" one workbook; "1" the folder
  std::string gHyo_ID;       //!< sheet identifier, e.g. "QTRV002001" (after replacement)
  int gSheet_Part = 0;       //!< last digit of the identifier as read (1 or 2)
  std::string gKinyu_CD;     //!< institution code (4 characters)
  bool gMulti_Mode = false;  //!< several-institutions mode (code "9999" at start-up)
  std::string gKinyu_Name;   //!< text of E4
  std::string gKijun_Bi;     //!< text of A5 (reference-date code)
  std::string gData_DB;      //!< results database file name, in the home folder

  // --- handles ---
  std::unique_ptr<XlApp> gXlApp;  //!< the workbook under check (null when released)

  // --- position ---
  int gSheet_No = 0;  //!< worksheet under check, from 1
  int gArea_No = 0;   //!< area under check, 1..10

  // --- value matrix of the area under check ---
  int gRow_Count = 0;                   //!< value rows of the area
  int gCol_Count = 0;                   //!< value columns of the area
  Array1D<double> gKey_Val;             //!< row code of each row (0..gRow_Count)
  Array1D<std::string> gKey_Cell;       //!< address of each row's key cell
  Array2D<Variant> gData;               //!< (column, row); row 0 holds the column numbers
  Array2D<std::string> gCell_Adr;       //!< (column, row) address of each value, as "F12"
  std::vector<std::string> gRetu_List;  //!< per column, "1" when subject to the column checks
  long gData_Count = 0;                 //!< non-blank value cells of the area
  std::string gKoumoku_Retu;            //!< comma-terminated item-name column letters
  Array1D<long> gBumon_Data;            //!< per department 1..4, the area's non-blank count
  //! Where the value matrix was read from. A settled read (nothing to
  //! clean, nothing to report) gives the same matrix when read again, as
  //! long as its worksheet keeps the revision it had then: the keeping of
  //! the whole workbook need not read such an area a second time.
  struct MatrixSource {
    const XlApp* book = nullptr;
    int sheet = 0;
    int area = 0;
    std::uint64_t revision = 0;
    bool settled = false;
  };
  MatrixSource gMatrix_Source;

  // --- finding counters and marks ---
  // The system's counters are 16-bit; ours are int and cannot overflow in
  // any real area (a 32,767-finding area would already be unreadable).
  int gErr_Count = 0;          //!< errors of the area under check
  int gWarn_Count = 0;         //!< warnings of the area under check
  int gBumon_Count = 0;        //!< inter-department findings of the workbook
  Array2D<int> gRetu_Row;      //!< (rule, element) matrix row of the element's row code
  Array2D<int> gRetu_Col;      //!< (rule, column) 1 where the column rule failed
  Array2D<double> gRetu_Diff;  //!< (rule, column) weighted sum of a failed pair
  Array2D<int> gGyo_Err;       //!< (rule, row) 1 where the row rule failed
  Array2D<double> gGyo_Diff;   //!< (rule, row) weighted sum of a failed pair
  Array2D<int> gCalc_Err;      //!< (rule, row) calculation-check marks
  Array2D<double> gCalc_Val;   //!< (rule, row) reference values
  int gCalc_Col = 0;           //!< column in which calculation marks are shown
  std::string gAdvice_No;      //!< advice number of the finding on display
  double gNen_Kansan = 0.0;    //!< annualisation factor of the yield check

  // --- answers handed to the waiting driver ---
  std::string gAnswer;       //!< "", "HENKOU", "Syoukyo", "Owari", "Final_End" ("OWARI" from Form6)
  std::string gNew_Value;    //!< corrected value typed in the error list
  std::string gNew_Cell;     //!< address of the cell to correct or erase
  std::string gForm3_Mode;   //!< "", "ON", "Owari": signal of the detail view
  std::string gNext_Answer;  //!< "", "ON", "OFF", "END": the next-workbook prompt

  // --- inter-table finding record ---
  std::string gQ_Title;
  std::string gQ_Message;
  std::vector<std::string> gQ_Tables;  //!< sheet identifiers of the tables concerned
  std::vector<bool> gQ_TableBtn;       //!< per table: button shown
  int gQ_TableIdx = 0;                 //!< the pressed table button
  std::array<std::string, 6> gQ_Caption;
  std::array<Variant, 6> gQ_Value;
  std::array<std::string, 2> gQ_Note;  //!< (0) note, (1) formula
  std::string gQ_Answer;               //!< "", "Next", "Final_End"

  // --- data keeping ---
  std::string gHozon_Flag;  //!< "ON" keeps the area at once; "OFF" / ""
  int gSonota_Count = 0;    //!< rows named "その他" kept on this worksheet
  int gGoukei_Count = 0;    //!< rows named "合計" kept on this worksheet
  int gHozon_Clear = 0;     //!< 1: create the kept-data table before keeping
};

//! Returns the run state to its empty form between workbooks. Leaves the
//! workbook and user identity, the handles, the position and gNext_Answer.
void Clear_Globals(RunState& g);

}  // namespace tally::run
