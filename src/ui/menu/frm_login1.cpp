// The start-up window (see frm_login1.h).
#include "ui/menu/frm_login1.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "db/results.h"
#include "text/convert.h"
#include "text/utf8.h"
#include "ui/menu/qt_strings.h"

namespace tally::ui {

using menu_text::Q;
using menu_text::U8;

// The constructor only builds the window. Form_Load must be called after the signals are
// connected, since it may emit menuRequested or endRequested at once without showing anything.
frmLogin1::frmLogin1(run::RunState& g, QWidget* parent) : QDialog(parent), g_(g) {
  setObjectName("frmLogin1");
  setWindowTitle(Q(kLoginCaption));

  lblLabels = new QLabel(Q(kLoginLabel), this);
  lblLabels->setObjectName("lblLabels");
  txtUserName = new QLineEdit(this);
  txtUserName->setObjectName("txtUserName");
  lblLabels->setBuddy(txtUserName);
  Label1 = new QLabel(Q(kLoginNote), this);
  Label1->setObjectName("Label1");
  cmdOK = new QPushButton(QStringLiteral("OK"), this);
  cmdOK->setObjectName("cmdOK");
  cmdOK->setDefault(true);
  cmdCancel = new QPushButton(Q(kLoginCancel), this);
  cmdCancel->setObjectName("cmdCancel");

  auto* grid = new QGridLayout(this);
  grid->addWidget(lblLabels, 0, 0);
  grid->addWidget(txtUserName, 0, 1);
  grid->addWidget(Label1, 1, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  grid->addLayout(buttons, 2, 0, 1, 2);

  connect(cmdOK, &QPushButton::clicked, this, &frmLogin1::cmdOK_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmLogin1::cmdCancel_Click);
}

void frmLogin1::Form_Load() {
  std::string code;
  try {
    // Read_Profile fills code. If it throws, the program ends before any run state is changed.
    db::Read_Profile(g_, code);
  } catch (const std::exception& e) {
    g_.ui->MsgBox(std::string("利用者情報を読み込めませんでした。\r") + e.what(), run::Buttons::Ok, run::Icon::Critical,
                  run::kDefaultTitle);
    emit endRequested();
    return;
  }
  g_.gKinyu_CD = code;
  // For example, profile code "9999" turns several-institutions mode on and sets gData_DB to stem
  // + "9999.mdb". Any other code, or an empty one, gives stem + ".mdb".
  g_.gMulti_Mode = g_.gKinyu_CD == kMultiInstitutionCode;
  g_.gData_DB = g_.settings.results_stem + (g_.gMulti_Mode ? g_.gKinyu_CD : std::string()) + ".mdb";
  // With a known code the window is never shown; only an empty code asks the user.
  if (!g_.gKinyu_CD.empty()) {
    emit menuRequested();
    return;
  }
  show();
  txtUserName->setFocus();
}

void frmLogin1::cmdOK_Click() {
  // Typed with the input method on, the code comes in full-width digits.
  g_.gKinyu_CD = text::NarrowAscii(U8(txtUserName->text()));
  // Only the length that text::Length gives for the narrowed code is checked here.
  if (text::Length(g_.gKinyu_CD) != 4) {
    g_.ui->MsgBox(kLoginWrongLength, run::Buttons::Ok, run::Icon::None, run::kDefaultTitle);
    // A wrong length ends the program instead of asking again.
    hide();
    emit endRequested();
    return;
  }
  // gData_DB is not recomputed here. It keeps the value Form_Load set while the profile code was
  // empty.
  g_.gMulti_Mode = g_.gKinyu_CD == kMultiInstitutionCode;
  hide();
  emit menuRequested();
}

void frmLogin1::cmdCancel_Click() {
  hide();
  emit endRequested();
}

// Escape and the close box call reject, which is routed through cmdCancel_Click. They therefore
// end the program, as Cancel does, instead of only closing the dialog.
void frmLogin1::reject() { cmdCancel_Click(); }

}  // namespace tally::ui
