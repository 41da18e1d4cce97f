// The main menu (see form1.h).
#include "ui/menu/form1.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "db/results.h"
#include "ui/menu/form6_window.h"
#include "ui/menu/form_r.h"
#include "ui/menu/qt_strings.h"
#include "ui/menu/rich_text_box.h"

namespace tally::ui {
namespace {

using menu_text::Q;
using menu_text::U8;

// The parent takes ownership through Qt's object tree; every button gets the same 32-pixel minimum
// height.
QPushButton* MakeButton(std::string_view caption, const char* name, QWidget* parent) {
  auto* b = new QPushButton(Q(caption), parent);
  b->setObjectName(name);
  b->setMinimumHeight(32);
  return b;
}

// The logo: a ledger sheet with a check mark.
QPixmap Logo() {
  // A 72-pixel square on a transparent fill, so only the drawn sheet and mark show.
  QPixmap pixmap(72, 72);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x1f, 0x4e, 0x79), 2));
  p.setBrush(QColor(0xf4, 0xf8, 0xfc));
  p.drawRoundedRect(QRectF(8, 4, 52, 62), 4, 4);
  p.setPen(QPen(QColor(0x9d, 0xb4, 0xc8), 1.5));
  // Draws five ruled lines, at y = 18, 27, 36, 45 and 54, each inset 8 pixels from both sides of
  // the sheet, which spans x = 8 to 60.
  for (int y = 18; y <= 54; y += 9) p.drawLine(QPointF(16, y), QPointF(52, y));
  p.setPen(QPen(QColor(0x2e, 0x8b, 0x57), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The check mark ends at x = 66, past the sheet's right edge at 60, so it overlaps the border.
  p.drawPolyline(QPolygonF({QPointF(30, 46), QPointF(42, 60), QPointF(66, 28)}));
  return pixmap;
}

}  // namespace

std::string ChooseWorkbook(QWidget* parent, const std::string& folder) {
  // QFileDialog returns an empty string when the dialog is cancelled; Form_Unload treats that as
  // no file chosen.
  return U8(QFileDialog::getOpenFileName(parent, QStringLiteral("開く"), Q(folder), Q(kWorkbookFilter)));
}

// choose_file_ starts as ChooseWorkbook; Command1_Click calls whatever it holds, and treats an
// empty one as a cancelled dialog.
Form1::Form1(run::RunState& g, QWidget* parent) : QWidget(parent), g_(g), choose_file_(ChooseWorkbook) {
  setObjectName("Form1");
  setWindowTitle(Q(kForm1Caption));

  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  QFont title = Label1->font();
  // The title label is 1.6 times the default size and bold.
  title.setPointSizeF(title.pointSizeF() * 1.6);
  title.setBold(true);
  Label1->setFont(title);
  Label2 = new QLabel(this);
  Label2->setObjectName("Label2");
  Picture1 = new QLabel(this);
  Picture1->setObjectName("Picture1");
  Picture1->setPixmap(Logo());
  RichTextBox1 = new RichTextBox(this);
  RichTextBox1->setObjectName("RichTextBox1");

  Command1 = MakeButton("チェック開始", "Command1", this);
  Command2 = MakeButton("チェック終了", "Command2", this);
  Command3 = MakeButton("操作方法", "Command3", this);
  Command4 = MakeButton("チェックの内容説明", "Command4", this);
  Command8 = MakeButton("チェック済み情報の表示", "Command8", this);
  Command9 = MakeButton("チェック済み情報の消去", "Command9", this);
  Command10 = MakeButton("ホームページに接続", "Command10", this);
  // The three tool buttons are children of Frame1 and are laid out inside its group box.
  Frame1 = new QGroupBox(QStringLiteral("小道具類"), this);
  Frame1->setObjectName("Frame1");
  Command5 = MakeButton("メモ帳", "Command5", Frame1);
  Command6 = MakeButton("検算電卓", "Command6", Frame1);
  Command7 = MakeButton("普通の電卓", "Command7", Frame1);
  // Only the start button is bold.
  QFont strong = Command1->font();
  strong.setBold(true);
  Command1->setFont(strong);

  auto* heading = new QHBoxLayout;
  heading->addWidget(Picture1);
  auto* titles = new QVBoxLayout;
  titles->addWidget(Label1);
  titles->addWidget(Label2);
  // Stretch 1 gives the title column all the width left after the logo.
  heading->addLayout(titles, 1);

  auto* tools = new QVBoxLayout(Frame1);
  tools->addWidget(Command5);
  tools->addWidget(Command6);
  tools->addWidget(Command7);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(Command1);
  buttons->addSpacing(8);
  buttons->addWidget(Command3);
  buttons->addWidget(Command4);
  buttons->addSpacing(8);
  buttons->addWidget(Command8);
  buttons->addWidget(Command9);
  buttons->addSpacing(8);
  buttons->addWidget(Command10);
  buttons->addWidget(Frame1);
  // The stretch pushes Command2 to the bottom of the button column.
  buttons->addStretch();
  buttons->addWidget(Command2);

  auto* body = new QHBoxLayout;
  // The text box takes all the width the button column leaves.
  body->addWidget(RichTextBox1, 1);
  body->addLayout(buttons);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(heading);
  layout->addLayout(body, 1);
  resize(960, 640);

  connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
  connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
  connect(Command4, &QPushButton::clicked, this, &Form1::Command4_Click);
  connect(Command8, &QPushButton::clicked, this, &Form1::Command8_Click);
  connect(Command9, &QPushButton::clicked, this, &Form1::Command9_Click);
  connect(Command10, &QPushButton::clicked, this, &Form1::Command10_Click);
  connect(Command5, &QPushButton::clicked, this, &Form1::Command5_Click);
  connect(Command6, &QPushButton::clicked, this, &Form1::Command6_Click);
  connect(Command7, &QPushButton::clicked, this, &Form1::Command7_Click);
}

Form1::~Form1() = default;

// Null until Command10 first creates the window.
FormR* Form1::HomePage() const { return form_r_.data(); }

void Form1::SetTools(ToolStarter memo, ToolStarter check_calculator, ToolStarter calculator) {
  memo_ = std::move(memo);
  check_calculator_ = std::move(check_calculator);
  calculator_ = std::move(calculator);
}

void Form1::Form_Load() {
  // Clears any answer left over from before the menu is shown.
  g_.gAnswer.clear();
  std::string edition;
  std::string suffix;
  try {
    // Check_Version fills in edition and suffix; if it throws, both stay as they were declared.
    db::Check_Version(g_, edition, suffix);
  } catch (const std::exception& e) {
    // The edition stays unknown, which the edition check below reports too.
    g_.ui->MsgBox(std::string("ルールデータベースの版を読み込めませんでした。\r") + e.what(), run::Buttons::Ok,
                  run::Icon::Critical, kVersionErrorTitle);
  }
  // Compares the database edition with the configured one; a mismatch is reported, but loading
  // continues.
  if (edition != g_.settings.edition) {
    g_.ui->MsgBox(kVersionErrorText, run::Buttons::Ok, run::Icon::Critical, kVersionErrorTitle);
  }
  Label1->setText(Q("Tallyscope （" + g_.settings.edition + "）"));
  // Stored for the home-page window that Command10 opens. A program version of 2.0 with suffix 7
  // gives "2.0.7"; an unread suffix leaves "2.0.".
  version_text_ = std::string(kProgramVersion) + "." + suffix;
  Label2->setText(Q("Ver " + version_text_));
  // On load the text box shows the introduction file from the home folder; Command3 and Command4
  // later replace it.
  RichTextBox1->LoadFile(g_.settings.InHome(std::string(kIntroductionFile)));
}

void Form1::Form_Unload(const std::string& chosen_path) {
  // An empty path means no file was chosen: gFile_Name is cleared, and gFolder keeps the folder
  // set before the dialog.
  if (chosen_path.empty()) {
    g_.gFile_Name.clear();
    g_.ui->MsgBox(kNoFileText, run::Buttons::Ok, run::Icon::Critical, kNoFileTitle);
    return;
  }
  const std::filesystem::path path(chosen_path);
  // For /data/books/a.xlsx, gFile_Name becomes a.xlsx and gFolder becomes /data/books.
  g_.gFile_Name = path.filename().string();
  // Trailing slashes are dropped, but a lone "/" is kept, since the loop stops at one character.
  std::string folder = path.parent_path().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  g_.gFolder = folder;
}

void Form1::Command1_Click() {
  // The check button's entry: the profile's folder, else the home folder.
  std::string folder;
  try {
    // Read_User supplies the profile's folder; an empty result also falls back to the home folder.
    db::Read_User(g_, folder);
  } catch (const std::exception&) {
    folder.clear();  // errors are ignored from here on; the home folder serves
  }
  g_.gFolder = folder.empty() ? g_.settings.home.string() : folder;
  // Without a chooser the result is empty, which Form_Unload reports as no file.
  const std::string chosen = choose_file_ ? choose_file_(this, g_.gFolder) : std::string();
  Form_Unload(chosen);
  // gAnswer is cleared after the choice, and checkRequested is emitted even when no file was
  // chosen; gFile_Name is then empty.
  g_.gAnswer.clear();
  emit checkRequested();
}

void Form1::Command2_Click() { emit endRequested(); }

void Form1::Command3_Click() { RichTextBox1->LoadFile(g_.settings.InHome(std::string(kOperationFile))); }

void Form1::Command4_Click() { RichTextBox1->LoadFile(g_.settings.InHome(std::string(kChecksFile))); }

void Form1::Command8_Click() {
  // The flag stays set for as long as ShowCheckedStatus runs, so a click that arrives during that
  // call returns at once instead of opening a second list.
  if (status_open_) return;  // the window is open and waited on already
  status_open_ = true;
  ShowCheckedStatus(g_, this);
  status_open_ = false;
}

void Form1::Command9_Click() {
  // Only Ok clears the checked information, and a failure is reported with the exception's text;
  // Cancel shows kClearCancelled instead.
  if (g_.ui->MsgBox(kClearQuestion, run::Buttons::OkCancel, run::Icon::Critical, kClearTitle) == run::MsgResult::Ok) {
    try {
      db::Clear_Checked(g_);
    } catch (const std::exception& e) {
      g_.ui->MsgBox(std::string("チェック済み情報を消去できませんでした。\r") + e.what(), run::Buttons::Ok,
                    run::Icon::Critical, kClearTitle);
    }
  } else {
    g_.ui->MsgBox(kClearCancelled, run::Buttons::Ok, run::Icon::None, kClearTitle);
  }
}

void Form1::Command10_Click() {
  // Only one home-page window exists at a time; a second click brings the open one to the front.
  if (form_r_) {
    form_r_->raise();
    form_r_->activateWindow();
    return;
  }
  // Parented to the menu, so it is deleted with it. It takes version_text_, which is empty until
  // Form_Load has run.
  form_r_ = new FormR(g_, version_text_, this);
  form_r_->show();
}

void Form1::Command5_Click() {
  // Each tool button does nothing until SetTools has supplied its starter.
  if (memo_) memo_();
}

void Form1::Command6_Click() {
  if (check_calculator_) check_calculator_();
}

void Form1::Command7_Click() {
  if (calculator_) calculator_();
}

void Form1::closeEvent(QCloseEvent* event) {
  // The close is accepted and then reported through endRequested, the same signal the end button
  // emits.
  event->accept();
  emit endRequested();
}

}  // namespace tally::ui
