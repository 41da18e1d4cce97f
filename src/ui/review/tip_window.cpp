// The tips window (see tip_window.h).
#include "ui/review/tip_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/qt/window_keys.h"
#include "ui/review/qt_text.h"

namespace tally::ui {

// The tips_ member is built from g and mode before any widget, so the heading and first tip can be
// read from it below.
FrmTipWindow::FrmTipWindow(const run::RunState& g, run::TipsMode mode) : tips_(g, mode) {
  setObjectName(QStringLiteral("frmTip"));
  setWindowTitle(Q(kTipsCaption));
  // Qt deletes the window once it is closed, so whoever shows it must not keep or delete the
  // pointer.
  setAttribute(Qt::WA_DeleteOnClose);

  auto* picture1 = new QLabel(this);
  picture1->setObjectName(QStringLiteral("Picture1"));
  picture1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(40, 40));
  picture1->setAlignment(Qt::AlignTop);

  auto* label1 = new QLabel(Q(tips_.Heading()), this);
  label1->setObjectName(QStringLiteral("Label1"));
  QFont heading = label1->font();
  heading.setBold(true);
  label1->setFont(heading);

  // Lines turns the system's CR line breaks into "\n". Plain-text format keeps a tip from being
  // read as rich text.
  text_ = new QLabel(Lines(tips_.TipText()), this);
  text_->setObjectName(QStringLiteral("lblTipText"));
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text_->setMinimumHeight(110);
  text_->setFrameShape(QFrame::StyledPanel);
  text_->setMargin(8);

  auto* next = new QPushButton(Q(kTipsNextButton), this);
  next->setObjectName(QStringLiteral("cmdNextTip"));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("cmdOK"));

  auto* text_column = new QVBoxLayout;
  text_column->addWidget(label1);
  text_column->addWidget(text_, 1);
  auto* body = new QHBoxLayout;
  body->addWidget(picture1);
  body->addLayout(text_column, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(next);
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body, 1);
  layout->addLayout(buttons);
  resize(480, 240);

  // The model advances first, and its current tip is read again.
  connect(next, &QPushButton::clicked, this, [this] {
    tips_.NextTip();
    text_->setText(Lines(tips_.TipText()));
  });
  connect(ok, &QPushButton::clicked, this, &QWidget::close);
  // Enter presses the focused button, else OK; Escape closes.
  WindowKeys::Closing(this, ok);
  // OK starts with the focus, so Enter closes the window until the clerk moves the focus.
  ok->setFocus();
}

}  // namespace tally::ui
