// The plain checked-status list (see status_window.h).
#include "ui/review/status_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/qt/window_keys.h"
#include "ui/review/qt_text.h"

namespace tally::ui {

PlainStatusWindow::PlainStatusWindow(run::RunState& g, const CheckedStatusData& status,
                                     std::function<void()> answered) {
  setObjectName(QStringLiteral("Form6"));
  setWindowTitle(Q(kForm6Caption));
  // The grid model is built once from status. The button handler later takes it over.
  StatusGrid model = Form6_Load(status);

  auto* label1 = new QLabel(Q(kForm6Label1), this);
  label1->setObjectName(QStringLiteral("Label1"));
  auto* text1 = new QLineEdit(Q(model.institution), this);
  text1->setObjectName(QStringLiteral("Text1"));
  text1->setReadOnly(true);

  auto* grid = new QTableWidget(model.rows, model.cols, this);
  grid->setObjectName(QStringLiteral("MSFlexGrid1"));
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->horizontalHeader()->hide();
  grid->setTabKeyNavigation(false);  // Tab leaves the grid for the button
  // Column widths are in twips: 1500 twips is 100 pixels. Columns beyond the widths list keep Qt's
  // default width.
  for (int c = 0; c < model.cols; ++c) {
    if (static_cast<std::size_t>(c) < model.widths.size()) {
      grid->setColumnWidth(c, TwipsToPixels(model.widths[static_cast<std::size_t>(c)]));
    }
  }
  for (int r = 0; r < model.rows; ++r) {
    // Every cell is filled as a non-editable item from the model's text.
    for (int c = 0; c < model.cols; ++c) grid->setItem(r, c, new QTableWidgetItem(Q(model.Text(r, c))));
  }

  auto* command1 = new QPushButton(Q(kForm6Command1), this);
  command1->setObjectName(QStringLiteral("Command1"));
  auto* head = new QHBoxLayout;
  head->addWidget(label1);
  head->addWidget(text1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(command1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(head);
  layout->addWidget(grid, 1);
  layout->addLayout(buttons);
  resize(900, 520);

  // The model is moved into the lambda, which is mutable so that Form6_Command1_Click can change
  // it. Since g is held by reference, the window must not outlive the RunState; QtUi deletes it
  // before CheckedStatus returns. An empty answered is skipped.
  connect(command1, &QPushButton::clicked, this,
          [&g, grid, answered = std::move(answered), model = std::move(model)]() mutable {
            Form6_Command1_Click(g, model);
            grid->clearContents();
            if (answered) answered();
          });
  // Enter presses the focused button, else "表示の終了"; Escape closes
  // (which ends the display as the button does).
  WindowKeys::Closing(this, command1);
}

}  // namespace tally::ui
