// The home-page window (see form_r.h).
#include "ui/menu/form_r.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include "ui/menu/qt_strings.h"
#include "ui/qt/window_keys.h"

namespace tally::ui {
namespace {
using menu_text::Q;
}  // namespace

// WA_DeleteOnClose makes the window own itself, so a caller keeps only a guarding pointer such as
// Form1's QPointer. Closing through either button or Escape frees it.
FormR::FormR(const run::RunState& g, const std::string& version_text, QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("FormR");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(Q(kFormRCaption));

  Label1 = new QLabel(Q(kFormRLabel1), this);
  Label1->setObjectName("Label1");
  Text1 = new QLineEdit(Q(g.settings.homepage), this);
  Text1->setObjectName("Text1");
  Label2 = new QLabel(Q(kFormRLabel2), this);
  Label2->setObjectName("Label2");
  Label3 = new QLabel(Q(kFormRLabel3), this);
  Label3->setObjectName("Label3");
  Label3->setWordWrap(true);
  Command1 = new QPushButton(Q(kFormRCommand1), this);
  Command1->setObjectName("Command1");
  Command2 = new QPushButton(Q(kFormRCommand2), this);
  Command2->setObjectName("Command2");

  auto* grid = new QGridLayout(this);
  grid->addWidget(Label2, 0, 0, 1, 2);
  grid->addWidget(Label1, 1, 0);
  grid->addWidget(Text1, 1, 1);
  grid->addWidget(Label3, 2, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Command1);
  buttons->addWidget(Command2);
  grid->addLayout(buttons, 3, 0, 1, 2);
  resize(520, sizeHint().height());

  connect(Command1, &QPushButton::clicked, this, &FormR::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &FormR::Command2_Click);
  // Enter presses the focused button (none is the default: connecting is a
  // deliberate act); Escape cancels.
  WindowKeys::Closing(this, nullptr);

  // Clearing first drops any other formats the clipboard held, so afterwards only the version text
  // remains, as plain text.
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(Q(version_text));
}

void FormR::Command1_Click() {
  // StrictMode rejects malformed addresses instead of correcting them. An address with no host
  // fails the next check, and nothing opens.
  const QUrl url(Text1->text().trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return;
  // An invalid address or any scheme other than http or https returns silently, and the window
  // stays open so the entry can be corrected.
  if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) return;
  QDesktopServices::openUrl(url);
}

// Because of WA_DeleteOnClose, close() also schedules the window's deletion.
void FormR::Command2_Click() { close(); }

}  // namespace tally::ui
