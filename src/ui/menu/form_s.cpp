// The related-information window (see form_s.h).
#include "ui/menu/form_s.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/results.h"
#include "run/xl_app.h"
#include "ui/menu/qt_strings.h"
#include "ui/menu/workbook_view.h"
#include "ui/qt/window_keys.h"

namespace tally::ui {
namespace {
using menu_text::Q;
}  // namespace

// Like FormR, this window deletes itself when closed. The form-load lookup runs in the
// constructor, so the window is filled before it is shown.
FormS::FormS(run::RunState& g, QWidget* parent) : QWidget(parent, Qt::Window), g_(g) {
  setObjectName("FormS");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(Q(kFormSCaption));

  Label1 = new QLabel(Q(kFormSLabel1), this);
  Label1->setObjectName("Label1");
  Text1 = new QLineEdit(this);
  Text1->setObjectName("Text1");
  Text1->setReadOnly(true);
  WebBrowser1 = new WorkbookView(this);
  WebBrowser1->setObjectName("WebBrowser1");
  Command2 = new QPushButton(this);
  Command2->setObjectName("Command2");

  auto* top = new QHBoxLayout;
  top->addWidget(Label1);
  top->addWidget(Text1, 1);
  top->addWidget(Command2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(WebBrowser1, 1);
  resize(900, 600);
  connect(Command2, &QPushButton::clicked, this, &FormS::Command2_Click);
  // Enter presses the focused button, else "表示終了"; Escape closes.
  WindowKeys::Closing(this, Command2);

  // Form load.
  const std::string hyo_id = g_.gQ_TableIdx >= 0 && static_cast<std::size_t>(g_.gQ_TableIdx) < g_.gQ_Tables.size()
                                 ? g_.gQ_Tables[static_cast<std::size_t>(g_.gQ_TableIdx)]
                                 : std::string();
  // An index outside gQ_Tables gives an empty id, which is passed to Load_CrossFName unchanged.
  std::string table_name;
  try {
    // table_name and file_name_ are output arguments that the lookup fills.
    db::Load_CrossFName(g_, hyo_id, table_name, file_name_);
  } catch (const std::exception& e) {
    g_.ui->MsgBox(std::string("関連情報を読み込めませんでした。\r") + e.what(), run::Buttons::Ok, run::Icon::Critical,
                  kFormSNoInformationTitle);
    // On failure the name is emptied so the test below takes the no-information branch, even
    // though an error message was already shown.
    table_name.clear();
  }
  Text1->setText(Q(table_name));
  Command2->setText(Q(kFormSCommand2));

  // Related information needs a second table. When gQ_Tables has fewer than two entries, or its
  // second entry is empty, the no-information message is shown.
  const bool second_table = g_.gQ_Tables.size() > 1 && !g_.gQ_Tables[1].empty();
  // The recorded name "None" counts as having no related file. An empty name means the table was
  // never checked, and that case gets its own message naming the table.
  if (second_table && !table_name.empty() && file_name_ != "None") {
    if (file_name_.empty()) {
      WebBrowser1->ShowMessage(
          QStringLiteral("「%1」はまだチェックされていないため、ファイルが記録されていません。").arg(Q(table_name)));
    } else {
      WebBrowser1->Open(std::filesystem::path(file_name_));
    }
  } else {
    g_.ui->MsgBox(kFormSNoInformation, run::Buttons::Ok, run::Icon::Exclamation, kFormSNoInformationTitle);
  }
}

// Turns the workbook application's event handling back on, pairing with closeEvent, which turned
// it off. Both steps are skipped when gXlApp is not set.
FormS::~FormS() {
  if (g_.gXlApp) g_.gXlApp->enableevents = true;
}

std::unique_ptr<QWidget> MakeRelatedWindow(run::RunState& g) { return std::make_unique<FormS>(g); }

void FormS::Command2_Click() { close(); }

void FormS::closeEvent(QCloseEvent* event) {
  // Event handling stays off from the close until the self-deletion runs the destructor.
  if (g_.gXlApp) g_.gXlApp->enableevents = false;
  event->accept();
}

}  // namespace tally::ui
